// The group choice window of the address book, birthday, export and person
// slide show commands: its modes, the rules of "Run", the choice it hands
// over (IDs and descriptions from the items' data, never from their text),
// and the menu items that open it.
#include "support/WindowTest.h"

#include "common/ModalWindows.h"
#include "common/ui/WindowPosition.h"
#include "data/SystemInfo.h"
#include "reference/ui/FileChooser.h"
#include "support/TestFiles.h"
#include "support/TestWiring.h"
#include "ui/main/MainForm.h"
#include "web/ui/AddressReportForm.h"
#include "web/CurrentRecords.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <gmock/gmock.h>

using namespace kv;
using web::TAddressReportForm;

namespace {

// Fixture for the group choice window. Its groups have descriptions holding ";", "," and quotes,
// so the tests can check that IDs and labels come from the items' data and not from splitting the
// visible text.
class AddressReportFormTest : public test::WindowTest {
protected:
    // Holds the templates and the export file of the menu test, and is removed with the fixture.
    QTemporaryDir work;

    void SetUp() override
    {
        test::WindowTest::SetUp();
        // The groups go in out of ID order (5, 2, 9), so the list's order shows it is sorted by
        // description: 9, 2, 5. Person 1 in group 2 and person 2 in group 5 give the menu test
        // entries to write.
        m.db().exec(
            QStringLiteral("INSERT INTO PersonGroup (PersonGroupID, PersonGroupDescription) VALUES "
                           "(5, 'Smith; Jones, NY'), (2, 'Family'), (9, 'Club \"North\"');"
                           "INSERT INTO Person (PersonID, PersonDescription, GroupType) VALUES (1, 'Ann Baker', 2), "
                           "(2, 'bob adams', 5)"));
        // The generation state is shared by the whole process, so it is reset before and after
        // each test; otherwise a label or clock left by one test would reach the next.
        web::Generation() = web::TGenerationState();
        // Every question a command asks, such as whether to open the finished report, is answered
        // No.
        messages.setDefaultAnswer(common::MessageAnswer::No);
    }
    void TearDown() override
    {
        web::Generation() = web::TGenerationState();
        test::WindowTest::TearDown();
    }

    // Matches the full visible text, the description then ";" then the ID. Returns null when no
    // item matches exactly.
    static QListWidgetItem* group(TAddressReportForm& form, const QString& text)
    {
        const QList<QListWidgetItem*> found = form.GroupList->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // ASSERT_NE inside a void helper returns only from the helper, so the calling test goes on but
    // is marked failed, with the missing text shown.
    static void tick(TAddressReportForm& form, const QString& text)
    {
        QListWidgetItem* item = group(form, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        // The state is set in code, not by a click, so the form must see the item change itself to
        // recount its choice and update Run.
        item->setCheckState(Qt::Checked);
    }
};

// For each mode: its title, help context, label and Run caption, Run off while nothing is chosen,
// the file row shown only in export, and the saved position shared by every mode.
TEST_F(AddressReportFormTest, ModesShowTheirCaptions)
{
    const struct {
        TAddressReportForm::Mode mode;
        const char* caption;
        int helpContext;
        const char* label;
        const char* run;
        bool exportControls;
    } cases[] = {
        {TAddressReportForm::AddressBook, "Address Book Report", 5410, "Group To Run Report On:", "Run", false},
        {TAddressReportForm::Birthday, "Birthday Report", 5310, "Group To Run Report On:", "Run", false},
        {TAddressReportForm::ExportAddresses, "Export Address Book Data", 5510, "Group To Run Report On:", "Run", true},
        {TAddressReportForm::SlideShowPerson, "Slide Show Person", 9866, "Group To Run SlideShow On:", "Create", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        TAddressReportForm form(dm, c.mode);
        EXPECT_EQ(form.windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(form.property("helpContext").toInt(), c.helpContext);
        EXPECT_EQ(form.GroupLabel->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(form.RunButton->text(), QString::fromLatin1(c.run));
        EXPECT_FALSE(form.RunButton->isEnabled());
        // isVisibleTo judges visibility against the form, so it holds before the form is ever
        // shown.
        EXPECT_EQ(form.FileNameEdit->isVisibleTo(&form), c.exportControls);
        EXPECT_EQ(form.BrowseButton->toolTip(), QStringLiteral("Select File To Export"));
        auto* position = form.findChild<common::TSaveFormPosition*>();
        ASSERT_NE(position, nullptr);
        // All four modes save their position under this one name, so moving any of them moves the
        // rest.
        EXPECT_EQ(position->name(), QStringLiteral("Birthday Report"));
        // The groups by description, the ID visible after ";", none ticked.
        QStringList texts;
        for (int i = 0; i < form.GroupList->count(); ++i) {
            texts << form.GroupList->item(i)->text();
            EXPECT_EQ(form.GroupList->item(i)->checkState(), Qt::Unchecked);
        }
        // Sorted by description, not by ID. Quotes and ";" inside a description stay as typed, and
        // the ID always follows the last ";".
        EXPECT_EQ(texts, (QStringList{"Club \"North\";9", "Family;2", "Smith; Jones, NY;5"}));
    }
}

// Run follows the choice. One ticked group enables it and unticking disables it. "All groups"
// enables it and disables the list. Export also needs a non-empty file name.
TEST_F(AddressReportFormTest, RunNeedsAChoiceAndInExportAFile)
{
    TAddressReportForm report(dm, TAddressReportForm::Birthday);
    tick(report, QStringLiteral("Family;2"));
    EXPECT_TRUE(report.RunButton->isEnabled());
    group(report, QStringLiteral("Family;2"))->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(report.RunButton->isEnabled());

    report.AllGroupsCheck->click();
    EXPECT_TRUE(report.RunButton->isEnabled());
    EXPECT_FALSE(report.GroupList->isEnabled());
    // Clearing "all groups" gives the list back with nothing ticked, so Run is off again.
    report.AllGroupsCheck->click();
    EXPECT_TRUE(report.GroupList->isEnabled());
    EXPECT_FALSE(report.RunButton->isEnabled());

    TAddressReportForm exporter(dm, TAddressReportForm::ExportAddresses);
    // In export mode a choice alone is not enough; without a file name Run stays off.
    exporter.AllGroupsCheck->click();
    EXPECT_FALSE(exporter.RunButton->isEnabled());
    exporter.FileNameEdit->setText(QStringLiteral("/tmp/addresses.txt"));
    EXPECT_TRUE(exporter.RunButton->isEnabled());
    exporter.FileNameEdit->clear();
    EXPECT_FALSE(exporter.RunButton->isEnabled());

    // The browse button puts the chosen name in the box.
    reference::FileChooserScope chooser(
        [](QWidget*, const reference::FileRequest&) { return QStringLiteral("/tmp/chosen.txt"); });
    // The chooser scope stands in for the file dialog and returns a fixed path. Browse must copy
    // that path into the box and recheck Run.
    exporter.BrowseButton->click();
    EXPECT_EQ(exporter.FileNameEdit->text(), QStringLiteral("/tmp/chosen.txt"));
    EXPECT_TRUE(exporter.RunButton->isEnabled());
}

TEST_F(AddressReportFormTest, ChoiceComesFromTheItemsData)
{
    // The second case ticks 5 before 9, yet the IDs come out {9, 5} and the label starts with
    // group 9: both follow list order, not tick order. The third case ticks a group and then "all
    // groups", which gives no IDs and the label "All Groups"; an empty ID list stands for every
    // group.
    const struct {
        const char* name;
        QStringList ticked;
        bool allGroups;
        bool includeDeceased;
        QList<qint64> ids;
        const char* label;
    } cases[] = {
        {"a description with ; and ,", {"Smith; Jones, NY;5"}, false, false, {5}, "Smith; Jones, NY"},
        {"two groups in list order",
         {"Smith; Jones, NY;5", "Club \"North\";9"},
         false,
         true,
         {9, 5},
         "Club \"North\", Smith; Jones, NY"},
        {"all groups", {"Family;2"}, true, true, {}, "All Groups"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAddressReportForm form(dm, TAddressReportForm::AddressBook);
        for (const QString& text : c.ticked)
            tick(form, text);
        if (c.allGroups)
            form.AllGroupsCheck->click();
        // setChecked rather than click, so the box ends in the case's state whatever it started
        // in.
        form.IncludeDeceasedCheck->setChecked(c.includeDeceased);
        const web::TGroupChoice choice = form.Choice();
        EXPECT_EQ(choice.GroupIds, c.ids);
        EXPECT_EQ(choice.Label, QString::fromLatin1(c.label));
        EXPECT_EQ(choice.IncludeDeceased, c.includeDeceased);
    }
}

// With no groups at all, "all groups" still enables Run, so the commands work on an empty group
// table.
TEST_F(AddressReportFormTest, NoGroupsLeavesAllGroups)
{
    m.db().exec(QStringLiteral("DELETE FROM PersonGroup"));
    TAddressReportForm form(dm, TAddressReportForm::AddressBook);
    EXPECT_EQ(form.GroupList->count(), 0);
    form.AllGroupsCheck->click();
    EXPECT_TRUE(form.RunButton->isEnabled());
}

// The menu items open the window in their modes; OK runs the command,
// Cancel nothing.
TEST_F(AddressReportFormTest, MenuItemsRunTheirCommands)
{
    QTemporaryDir site;
    // The site location ends in a separator, as the other fixture ensures with
    // AddTrailingBackslash.
    data::SystemInfo().GenerateLocation = site.path() + QLatin1Char('/');
    data::SystemInfo().PreviewDir = work.filePath(QStringLiteral("previews/"));
    data::SystemInfo().AddressTemplate = work.filePath(QStringLiteral("Address.htm"));
    data::SystemInfo().BirthdayTemplate = work.filePath(QStringLiteral("Birthday.htm"));
    // Each entry prints %AddressReport%, so the page shows the group label the window handed over.
    test::writeFile(data::SystemInfo().AddressTemplate,
                    "%ReportStart%\n%ReportDetailStart%\n<li>%PersonName% %AddressReport%</li>\n"
                    "%ReportDetailEnd%\n%ReportEnd%\n");
    // The Birthday case is cancelled; this template only has to exist so the window opens.
    test::writeFile(data::SystemInfo().BirthdayTemplate, "<p>none</p>\n");
    const QString exportFile = work.filePath(QStringLiteral("export.txt"));

    security::SecurityData().CanExport = true;
    ui::TMainForm main(false);
    main.setDataModule(&dm);
    kv::test::wireProgram(dm);
    main.FormActivate();

    // Starts as {-1} so a slide show that never ran fails the check. An empty list would match
    // "all groups".
    QList<qint64> slideGroups{-1};
    bool slideDeceased = false;
    // Records the slide show's arguments instead of running it. The previous runner is returned
    // and put back after the loop.
    web::PersonSlideShow previous = web::setPersonSlideShow(
        [&](data::TProgramDataForm&, const QList<qint64>& ids, bool deceased, QWidget*) {
            slideGroups = ids;
            slideDeceased = deceased;
            return true;
        });

    const struct {
        const char* key;
        const char* caption;
        bool ok;
    } cases[] = {
        {"&Reports/A&ddress Book", "Address Book Report", true},
        {"&Reports/Add&ress Book Export", "Export Address Book Data", true},
        {"&Tools/S&lide Show/&Person", "Slide Show Person", true},
        {"&Reports/B&irthday", "Birthday Report", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QStringList shown;
        // Handles every modal window the command opens. Windows other than the form are rejected.
        // The form gets groups 5 and 2, deceased included and the export file, then OK or Cancel
        // as the case says.
        common::ModalHandlerScope modal([&](QObject& window) {
            auto* form = qobject_cast<TAddressReportForm*>(&window);
            if (!form)
                return int(QDialog::Rejected);
            shown << form->windowTitle();
            tick(*form, QStringLiteral("Smith; Jones, NY;5"));
            tick(*form, QStringLiteral("Family;2"));
            form->IncludeDeceasedCheck->setChecked(true);
            // Set in every mode; only the export mode reads it.
            form->FileNameEdit->setText(exportFile);
            return int(c.ok ? QDialog::Accepted : QDialog::Rejected);
        });
        // Actions are found by their menu path, with the "&" markers as in the menus.
        QAction* item = main.action(QString::fromLatin1(c.key));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        // Exactly one window per item, with that mode's title.
        EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.caption)});
    }
    web::setPersonSlideShow(std::move(previous));

    // The address page with its label; the export file; the slide show's
    // groups as IDs in list order; Cancel on Birthday wrote nothing.
    const QString page = QString::fromUtf8(test::readFile(site.filePath(QStringLiteral("address.html"))));
    // The label joins the ticked groups in list order, "Family" before "Smith; Jones, NY", though
    // 5 was ticked first.
    EXPECT_TRUE(page.contains(QStringLiteral("<li>Ann Baker Family, Smith; Jones, NY</li>"))) << page.toStdString();
    EXPECT_TRUE(test::readFile(exportFile).startsWith("Person ID\t"));
    // List order again: 2 before 5.
    EXPECT_EQ(slideGroups, (QList<qint64>{2, 5}));
    EXPECT_TRUE(slideDeceased);
    // Cancel on Birthday ran nothing, so no birthday page exists.
    EXPECT_FALSE(QFileInfo::exists(site.filePath(QStringLiteral("birthday.html"))));
    EXPECT_THAT(messages.texts(), ::testing::Contains(QStringLiteral("Address Export Created.")));
}

// With the birthday template missing, the command shows its error before any window; the handler
// must count zero.
TEST_F(AddressReportFormTest, MissingTemplateOpensNoWindow)
{
    data::SystemInfo().BirthdayTemplate = work.filePath(QStringLiteral("missing.htm"));
    int windows = 0;
    common::ModalHandlerScope modal([&](QObject&) {
        ++windows;
        return int(QDialog::Accepted);
    });
    web::BirthdayReportClick(dm, nullptr);
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Error: There is no Birthday Template Defined, Cannot Run Report!")});
}

// The export mode as a user sees it: the shorter list, the file row and the
// buttons all inside the window. With KV_SCREENSHOT_DIR set, saves a picture
// of it and writes the address page of the shipped templates beside it.
TEST_F(AddressReportFormTest, ExportWindowScreenshot)
{
    TAddressReportForm form(dm, TAddressReportForm::ExportAddresses);
    tick(form, QStringLiteral("Family;2"));
    form.FileNameEdit->setText(QStringLiteral("/home/ann/addresses.txt"));
    // Shown and with events processed, so the layout has given each control its real size and
    // place.
    form.show();
    QApplication::processEvents();
    const QRect inside = form.rect();
    for (QWidget* control : std::initializer_list<QWidget*>{form.GroupList, form.FileNameEdit, form.BrowseButton,
                                                            form.RunButton, form.CancelButton}) {
        EXPECT_TRUE(control->isVisible());
        // mapTo gives the control's top-left corner in form coordinates; with its size, the whole
        // control must lie inside the form.
        EXPECT_TRUE(inside.contains(QRect(control->mapTo(&form, QPoint(0, 0)), control->size())));
    }
    EXPECT_TRUE(form.RunButton->isEnabled());
    // Without the variable the test ends after the layout checks and writes nothing.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    EXPECT_TRUE(form.grab().save(dir + QStringLiteral("/address-report-window.png")));
    data::SystemInfo().GenerateLocation = dir + QStringLiteral("/address-site/");
    data::SystemInfo().PreviewDir = work.filePath(QStringLiteral("previews/"));
    data::SystemInfo().AddressTemplate = QStringLiteral(KV_SHIPPED_TEMPLATES "/Address.htm");
    data::SystemInfo().PersonTemplate = QStringLiteral(KV_SHIPPED_TEMPLATES "/Person.htm");
    // Extra people for the picture: one without a group and one with non-Latin letters.
    m.db().exec(
        QStringLiteral("INSERT INTO Person (PersonID, PersonDescription, GroupType, Address1, Address2, City, "
                       "Email) VALUES (3, 'Cy avery', NULL, '3 Hill Rd', 'Flat 2', 'Leeds', 'cy@example.org'), "
                       "(4, 'Zoë Ωmega', 9, 'Straße 1', NULL, 'Köln', NULL)"));
    // Set directly, since no window passes its label on this path.
    web::Generation().AddressReportText = QStringLiteral("All Groups");
    // An empty ID list means all groups; true includes the deceased.
    EXPECT_TRUE(web::FindReportPeople(dm, {}, true, web::ReportKind::Address));
}

}  // namespace
