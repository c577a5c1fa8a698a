// The Export and Import windows driven offscreen, the picture export
// command, and the status window the runs show.
#include "support/TestApplication.h"
#include "support/TempCatalogue.h"

#include "common/ui/CalendarForm.h"
#include "common/DateText.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/StatusWindows.h"
#include "data/FieldValue.h"
#include "reference/ui/ExportForm.h"
#include "reference/FieldSpecs.h"
#include "reference/ui/FileChooser.h"
#include "reference/ImportData.h"
#include "reference/ui/ImportForm.h"
#include "reference/ui/PictureExportCommand.h"
#include "reference/ui/StatusWindowProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace kv::reference;
using kv::common::MessageKind;

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << QString(s).replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}

namespace {

// Each test gets its own scripted responder, which records every message the windows raise instead
// of showing it, and its own temporary directory for the files the test writes.
class WindowTest : public ::testing::Test {
protected:
    // A QApplication has to exist before any widget is built, so the fixture makes sure of one
    // before the members and the test body create windows.
    WindowTest() { kv::test::testApplication<QApplication>(); }
    // Runs once for the whole suite, before the first test, so log output stays off for every
    // test.
    static void SetUpTestSuite() { kv::common::setLoggingEnabled(false); }

    kv::common::ScriptedResponder messages;
    // Declared after messages, so it is built after the responder it refers to and destroyed
    // before it.
    kv::common::ResponderScope scope{messages};
    // QTemporaryDir deletes the directory and everything written into it when the fixture is
    // destroyed.
    QTemporaryDir dir;

    // Names are read as Latin-1, so they should stay plain ASCII.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void writeFile(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        // ASSERT_TRUE in a void helper returns only from the helper; the test carries on and fails
        // later on the missing file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Drags the data onto the view and drops it at pos, as the user does: the
// drop reaches only a widget that accepted the drag entering it.
void dropOn(QAbstractItemView* view, QMimeData* mime, const QPoint& pos)
{
    // Both events go to the viewport, because item views take drag and drop events there rather
    // than on the view itself.
    QDragEnterEvent enter(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    // dropOn takes ownership of mime: Qt events do not own their mime data, so it is deleted here
    // after the drop.
    delete mime;
}

// What dragging the item at (row, column) of the view carries.
QMimeData* dragged(QAbstractItemView* view, int row, int column = 0)
{
    // Qt's mimeData returns a new object owned by the caller; here it is handed straight to
    // dropOn, which deletes it.
    return view->model()->mimeData({view->model()->index(row, column)});
}

// Item texts in row order, so list comparisons also check order.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Tab-separated field specs. The tests show the window lists the first part as the label, sorted
// by label, and that SelectList joins the third part.
const QStringList kRatingSpecs = {"Rating ID\t10\tRatingID\tRatingID\tInteger",
                                  "Description\t50\tRatingDescription\tRatingDescription\tText",
                                  "Added\t15\tAddedDate\tAddedDate\tDate"};

// --- Export window ---

TEST_F(WindowTest, ExportChoosesFieldsByButtonAndByDragging)
{
    TExportForm form;
    for (const QString& s : kRatingSpecs)
        form.AddExportField(s);
    EXPECT_EQ(form.windowTitle(), "Export");
    EXPECT_EQ(form.property("helpContext").toInt(), 904);
    // Listed in label order, not insertion order, so row 2 is "Rating ID" and row 1 is
    // "Description".
    EXPECT_EQ(items(form.AvailableList), (QStringList{"Added", "Description", "Rating ID"}));
    // With nothing chosen, both remove buttons start disabled.
    EXPECT_FALSE(form.RemoveFieldButton->isEnabled());
    EXPECT_FALSE(form.RemoveAllButton->isEnabled());

    form.AvailableList->setCurrentRow(2);
    form.AddFieldButton->click();
    form.AddFieldButton->click();  // the same label may be chosen twice
    EXPECT_EQ(items(form.ChosenList), (QStringList{"Rating ID", "Rating ID"}));
    EXPECT_TRUE(form.RemoveFieldButton->isEnabled());

    // Row 1 is "Description". It lands after the existing labels even though (5, 5) is at the top
    // of the list.
    dropOn(form.ChosenList, dragged(form.AvailableList, 1), QPoint(5, 5));
    EXPECT_EQ(items(form.ChosenList), (QStringList{"Rating ID", "Rating ID", "Description"}));
    // SelectList joins the third part of each chosen spec with commas, in chosen order, keeping
    // duplicates; ChosenSpecs returns the whole spec strings in the same order.
    EXPECT_EQ(form.SelectList(), "RatingID,RatingID,RatingDescription");
    EXPECT_EQ(form.ChosenSpecs(), (QStringList{kRatingSpecs[0], kRatingSpecs[0], kRatingSpecs[1]}));

    form.ChosenList->setCurrentRow(0);
    // Row 0 is one of the two "Rating ID" entries; only that one entry is removed.
    form.RemoveFieldButton->click();
    EXPECT_EQ(items(form.ChosenList), (QStringList{"Rating ID", "Description"}));
    // Two labels were chosen, yet afterwards the chosen list equals the three available labels
    // exactly, so Add All replaces the choice rather than adding to it.
    form.AddAllButton->click();
    EXPECT_EQ(items(form.ChosenList), items(form.AvailableList));
    form.RemoveAllButton->click();
    EXPECT_EQ(form.ChosenList->count(), 0);
    EXPECT_FALSE(form.RemoveAllButton->isEnabled());

    // Something other than a label is not taken.
    auto* text = new QMimeData;
    // Plain text carries no label data, so the drop is refused even though the text matches a
    // label.
    text->setText("Rating ID");
    dropOn(form.ChosenList, text, QPoint(5, 5));
    EXPECT_EQ(form.ChosenList->count(), 0);
}

// Export is enabled only with a file name, at least one field, an export format and, while the
// date format list is enabled, a date format.
TEST_F(WindowTest, ExportIsEnabledOnlyWithEverythingItNeeds)
{
    // Both passes run the same steps; only the export format step gives a different expected
    // state.
    for (const bool dateFormatEnabled : {true, false}) {
        TExportForm form;
        for (const QString& s : kRatingSpecs)
            form.AddExportField(s);
        if (!dateFormatEnabled)
            form.DisableDateFormat();
        // The steps act cumulatively on one form, in order, and each checks the button after its
        // own action. With the date list disabled, choosing the export format already completes
        // the set.
        const struct {
            const char* step;
            std::function<void()> act;
            bool enabled;
        } steps[] = {
            {"nothing chosen", [] {}, false},
            {"a file name", [&] { form.FileNameEdit->setText("out.txt"); }, false},
            {"a field", [&] { form.AddAllButton->click(); }, false},
            {"an export format", [&] { form.ExportFormatCombo->setCurrentIndex(1); }, !dateFormatEnabled},
            {"a date format", [&] { form.DateFormatCombo->setCurrentIndex(0); }, true},
            {"no file name", [&] { form.FileNameEdit->clear(); }, false},
            {"the file name again", [&] { form.FileNameEdit->setText("out.txt"); }, true},
            {"no field", [&] { form.RemoveAllButton->click(); }, false},
        };
        for (const auto& s : steps) {
            s.act();
            // The step name and the pass are streamed into the failure message, so a failing step
            // can be told apart.
            EXPECT_EQ(form.ExportButton->isEnabled(), s.enabled) << s.step << " date format list " << dateFormatEnabled;
        }
    }
}

TEST_F(WindowTest, ExportChecksTheDateRangeBeforeClosing)
{
    // Common first line of every error message; each failed check then adds its own line.
    const QString head = QStringLiteral("Invalid Data Has Been Entered For The Following Fields:\n\n");
    const struct {
        QString from, to;
        bool rangeEnabled;
        QString message;  // empty: the window closes with OK
    } cases[] = {
        {"01/01/1960", "03/05/2004", true, ""},
        {"03/05/2004", "03/05/2004", true, ""},  // equal dates pass
        {"13/01/2004", "03/05/2004", true, head + "Invalid From Date Entered.\n"},
        {"01/01/1960", "04/31/2004", true, head + "Invalid To Date Entered.\n"},
        {"", "", true, head + "Invalid From Date Entered.\nInvalid To Date Entered.\n"},
        {"03/06/2004", "03/05/2004", true, head + "From Date Must Be Less than To Date.\n"},
        {"13/01/2004", "", false, ""},  // a disabled range is not checked
    };
    for (const auto& c : cases) {
        // The responder belongs to the fixture and is shared by every case, so it is cleared
        // before each one.
        messages.clear();
        TExportForm form;
        if (!c.rangeEnabled)
            form.DisableDateRange();
        form.FromDateEdit->setText(c.from);
        form.ToDateEdit->setText(c.to);
        // ExportClick is called directly, without running the dialog; result() then shows whether
        // the checks accepted the window.
        form.ExportClick();
        EXPECT_EQ(form.result(), c.message.isEmpty() ? QDialog::Accepted : QDialog::Rejected)
            << c.from.toStdString() << " " << c.to.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.texts().isEmpty());
        } else {
            // All failed checks arrive as exactly one Error message.
            ASSERT_EQ(messages.messages().size(), 1);
            EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
            EXPECT_EQ(messages.texts()[0], c.message);
        }
    }
}

TEST_F(WindowTest, ExportDateBoxesStartAndPickFromTheCalendar)
{
    TExportForm form;
    // The From box starts at 01/01/1960 and the To box at today, written as a short date text.
    EXPECT_EQ(form.StartDate(), "01/01/1960");
    EXPECT_EQ(form.StopDate(), kv::common::ShortDateText(QDate::currentDate()));
    EXPECT_EQ(form.FromCalendarButton->toolTip(), "Show Calendar");

    QDate shownAt;
    bool accept = true;
    // While this scope lives, a modal window is passed to the lambda instead of being shown, and
    // the lambda's return value becomes the dialog result. It notes the date the calendar opened
    // on, then picks 5 March 2004.
    kv::common::ModalHandlerScope handler([&](QObject& window) {
        auto& calendar = dynamic_cast<kv::common::TCalendarForm&>(window);
        shownAt = calendar.date();
        calendar.setDate(QDate(2004, 3, 5));
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    form.FromCalendarButton->click();
    // The calendar opens on the date already in the From box.
    EXPECT_EQ(shownAt, QDate(1960, 1, 1));
    // On acceptance the picked date is written back month-first, 2004-03-05 giving "03/05/2004".
    EXPECT_EQ(form.StartDate(), "03/05/2004");

    form.ToDateEdit->setText("99/99/2004");  // not a date: the calendar opens on today
    accept = false;
    form.ToCalendarButton->click();
    EXPECT_EQ(shownAt, QDate::currentDate());
    // Rejected: the box keeps its text, even though the lambda changed the calendar's date.
    EXPECT_EQ(form.StopDate(), "99/99/2004");

    // Disabling the range disables the date boxes and their calendar buttons alike.
    form.DisableDateRange();
    EXPECT_FALSE(form.FromCalendarButton->isEnabled());
    EXPECT_FALSE(form.ToDateEdit->isEnabled());
}

TEST_F(WindowTest, BrowseButtonsAskForTheirKindOfFile)
{
    QList<FileRequest> asked;
    QString answer = path("chosen.txt");
    // Each file request is recorded instead of opening a dialog, and the current answer is
    // returned; an empty answer stands for a cancelled choice.
    FileChooserScope chooser([&](QWidget*, const FileRequest& r) {
        asked << r;
        return answer;
    });
    TExportForm exportForm;
    exportForm.FileNameEdit->setText("old.txt");
    exportForm.BrowseButton->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].caption, "Select File To Export");
    EXPECT_EQ(asked[0].filter, "Text File (*.txt);;All Files (*.*)");
    EXPECT_EQ(asked[0].defaultSuffix, "Txt");
    // The text already in the box is passed as the starting file.
    EXPECT_EQ(asked[0].startFile, "old.txt");
    // The returned path replaces the box's text.
    EXPECT_EQ(exportForm.FileName(), answer);

    TImportForm importForm;
    answer.clear();  // cancelled: the box keeps its name
    importForm.FileNameEdit->setText("keep.txt");
    importForm.BrowseButton->click();
    ASSERT_EQ(asked.size(), 2);
    // The Import window asks for a file to open, not to save.
    EXPECT_FALSE(asked[1].save);
    EXPECT_EQ(asked[1].filter, "Text Files (*.txt);;All Files (*.*)");
    EXPECT_EQ(importForm.FileName(), "keep.txt");
}

// --- Import window ---

class ImportWindowTest : public WindowTest {
protected:
    // A new Import window is made for every test before SetUp runs, and it is destroyed with the
    // fixture.
    std::unique_ptr<TImportForm> form = std::make_unique<TImportForm>();

    void SetUp() override
    {
        // Import specs have four tab-separated parts and give rows 0 to 2: Name, Birthday, City.
        // Only Name is marked Required, and the Import button waits until it has a column.
        for (const char* spec : {"Name (*)\tPersonDescription\tRequired\tText",
                                 "Birthday\tBirthdate\tNot Required\tDate", "City\tCity\tNot Required\tText"})
            form->AddImportField(QString::fromLatin1(spec));
        // The window is sized, shown and exposed so that cell rectangles, and with them the drop
        // positions, have real geometry.
        form->resize(1000, 700);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    QTableWidget* preview() const { return form->PreviewGrid; }
    // The preview stack shows the grid only when a file was read; otherwise it shows its other
    // page.
    bool previewShown() const { return form->PreviewStack->currentWidget() == form->PreviewGrid; }
    // Drags the preview cell onto the field row (rowY: a y position in the grid).
    void place(int previewColumn, int rowY)
    {
        // Always drags the cell in row 0 of the chosen preview column.
        dropOn(form->FieldsGrid, dragged(preview(), 0, previewColumn), QPoint(10, rowY));
    }
    // Vertical centre of the row's first cell in viewport coordinates, which is where dropOn
    // delivers its events.
    int rowY(int row) const { return form->FieldsGrid->visualItemRect(form->FieldsGrid->item(row, 0)).center().y(); }
};

TEST_F(ImportWindowTest, PreviewShowsTheFirstDataLinesSplitIntoFields)
{
    EXPECT_EQ(form->windowTitle(), "Import");
    EXPECT_EQ(form->property("helpContext").toInt(), 905);
    EXPECT_FALSE(previewShown());
    EXPECT_EQ(form->NoFileLabel->text(), "No File Loaded");

    // A header line plus 150 data lines, CRLF-ended, with quoted fields; the third field holds a
    // comma inside its quotes.
    QByteArray file = "\"Name\",\"Born\",\"City\"\r\n";
    for (int i = 1; i <= 150; ++i)
        file += QStringLiteral("\"P%1\",\"2000-01-01\",\"C, %1\"\r\n").arg(i).toUtf8();
    writeFile(path("people.txt"), file);
    form->FileNameEdit->setText(path("people.txt"));
    // A file name alone does not show the preview; a layout must be chosen too.
    EXPECT_FALSE(previewShown()) << "no layout chosen yet";
    form->ImportFormatCombo->setCurrentText("ASCII Coma Delimited");
    ASSERT_TRUE(previewShown());
    ASSERT_EQ(preview()->columnCount(), 3);
    EXPECT_EQ(preview()->horizontalHeaderItem(2)->text(), "Field 3");
    // 151 lines are read, but only 101 rows are shown: the header and the first 100 data lines.
    EXPECT_EQ(preview()->rowCount(), 101);
    EXPECT_EQ(preview()->item(0, 0)->text(), "Name");
    // Quotes are removed and the comma inside them stays part of the field.
    EXPECT_EQ(preview()->item(1, 2)->text(), "C, 1");
    EXPECT_EQ(preview()->font().family(), "Courier New");
    // Delimited columns have fixed widths; the fixed-length layout below makes them resizable.
    EXPECT_EQ(preview()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    // Changing the lines to skip rebuilds the preview at once: after skipping the header, rows 0
    // to 100 hold P1 to P101, still 101 rows.
    form->LinesToSkipSpin->setValue(1);
    EXPECT_EQ(preview()->item(0, 0)->text(), "P1");
    EXPECT_EQ(preview()->item(100, 0)->text(), "P101");
}

TEST_F(ImportWindowTest, FixedLengthPreviewUsesTheColumnAnalysisAndCanBeResized)
{
    writeFile(path("fixed.txt"),
              "Name      Born        City    \r\n"
              "Ann       1999-12-31  Lyon    \r\n"
              "Christina 2003-03-03  Rome    \r\n");
    // The skip count and layout are set before the file name; the preview appears as soon as the
    // file name completes the set.
    form->LinesToSkipSpin->setValue(1);
    form->ImportFormatCombo->setCurrentText("ASCII Fixed Length");
    form->FileNameEdit->setText(path("fixed.txt"));
    ASSERT_TRUE(previewShown());
    EXPECT_EQ(preview()->columnCount(), 3);
    EXPECT_EQ(form->FixedColumns().count, 3);
    EXPECT_EQ(form->FixedColumns().column(2).start, 11);
    // With the header skipped, row 1 is the second data line. The cell keeps its trailing space,
    // so fixed-length cells are not trimmed.
    EXPECT_EQ(preview()->item(1, 0)->text(), "Christina ");
    EXPECT_EQ(preview()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

TEST_F(ImportWindowTest, DroppingAPreviewCellPlacesItsColumnOnAFieldRow)
{
    writeFile(path("p.txt"), "Ann,1999-12-31,Lyon\r\n");
    form->ImportFormatCombo->setCurrentText("ASCII Coma Delimited");
    form->FileNameEdit->setText(path("p.txt"));
    ASSERT_TRUE(previewShown());
    // No column is placed yet, so Import is disabled.
    EXPECT_FALSE(form->ImportButton->isEnabled());

    place(2, rowY(2));  // Field 3 on City
    EXPECT_EQ(form->FieldsGrid->item(2, 1)->text(), "Field 3");
    // City now has a column, but the required Name row still has none.
    EXPECT_FALSE(form->ImportButton->isEnabled()) << "the required name has no column";
    place(0, rowY(0));
    // Placing any column on the required row is enough to enable Import.
    EXPECT_TRUE(form->ImportButton->isEnabled());
    place(1, form->FieldsGrid->viewport()->height() - 2);  // below the last row: on the last row
    // PlacedColumn counts preview columns from 1, and 0 means none. The second drop on City
    // replaced its Field 3 with column index 1, giving 2, and Birthday has nothing placed.
    EXPECT_EQ(form->PlacedColumn(2), 2);
    EXPECT_EQ(form->PlacedColumn(1), 0);
    // Only rows with a placed column are listed, each spec followed by its 1-based column and a
    // trailing 0, in row order.
    EXPECT_EQ(form->ChosenFields(), (QStringList{"Name (*)\tPersonDescription\tRequired\tText\t1\t0",
                                                 "City\tCity\tNot Required\tText\t2\t0"}));

    // The file disappears: every column is let go and Import is disabled.
    QFile::remove(path("p.txt"));
    // Changing the layout rereads the file; the removed file leaves nothing to preview.
    form->ImportFormatCombo->setCurrentText("ASCII Tab Delimited");
    EXPECT_FALSE(previewShown());
    EXPECT_TRUE(form->ChosenFields().isEmpty());
    EXPECT_EQ(form->FieldsGrid->item(0, 1)->text(), QString());
    EXPECT_FALSE(form->ImportButton->isEnabled());
}

TEST_F(ImportWindowTest, FilesThatCannotBePreviewedSaySo)
{
    // The layout is set once; each case then reloads the preview by changing only the file name.
    form->ImportFormatCombo->setCurrentText("ASCII Coma Delimited");
    QStringList fields;
    for (int i = 1; i <= 150; ++i)
        fields << QString::number(i);
    const struct {
        const char* name;
        QByteArray bytes;
        bool shown;
        QString note;
    } cases[] = {
        {"binary.jpg", QByteArray("\xFF\xD8\xFF\0\0", 5), false, "This is not a text file."},
        {"empty.txt", "", false, "The file is empty."},
        {"wide.txt", fields.join(u',').toUtf8() + "\r\n", true,
         "The file has more columns than can be imported; only the first 100 are shown."},
    };
    for (const auto& c : cases) {
        writeFile(path(c.name), c.bytes);
        form->FileNameEdit->setText(path(c.name));
        EXPECT_EQ(previewShown(), c.shown) << c.name;
        EXPECT_EQ(form->PreviewNote->text(), c.note) << c.name;
        // The note stays visible in every case, including when the preview is shown.
        EXPECT_FALSE(form->PreviewNote->isHidden()) << c.name;
    }
    // The last case loaded is the wide file, so this checks the 100-column cap.
    EXPECT_EQ(preview()->columnCount(), 100);
}

TEST_F(ImportWindowTest, TheCallerImportsWhatTheWindowHandsBack)
{
    kv::test::OpenDataModule m;
    // One person is stored before the import, so a match can update rather than add.
    m.db().exec("INSERT INTO Person (PersonDescription, City) VALUES ('Ann', 'Paris')");
    m.dm.PersonTable.refresh();
    writeFile(path("in.txt"), "Name\tBorn\tCity\r\nANN\t05 Mar 2004\tLyon\r\nBob\t\tRome\r\n");

    kv::common::ModalHandlerScope handler([&](QObject& window) {
        auto& f = dynamic_cast<TImportForm&>(window);
        f.FileNameEdit->setText(path("in.txt"));
        f.ImportFormatCombo->setCurrentText("ASCII Tab Delimited");
        f.DateFormatCombo->setCurrentText("DD-MMM-YYYY");
        f.LinesToSkipSpin->setValue(1);
        // Arguments are a field row and a 1-based preview column: Name gets column 1, Birthday 2
        // and City 3.
        f.PlaceColumn(0, 1);
        f.PlaceColumn(1, 2);
        f.PlaceColumn(2, 3);
        f.ImportButton->click();
        return f.result();
    });
    // showModal goes through the handler and returns the result the window set when Import was
    // clicked.
    ASSERT_EQ(kv::common::showModal(*form), QDialog::Accepted);
    // The window only collects choices; the caller passes them, with the key field and table name,
    // to ImportFileIntoTable.
    const ImportResult r = ImportFileIntoTable(m.dm, form->FileName(), form->DateFormat(), form->ImportFormat(),
                                               m.dm.PersonTable, form->ChosenFields(), form->LinesToSkip(),
                                               "PersonDescription", "Person.db", &form->FixedColumns());
    EXPECT_TRUE(r.completed) << messages.texts().join("|").toStdString();
    // The ANN line updates the existing row instead of adding one, and Bob is appended, so the
    // table ends with two rows.
    EXPECT_EQ(r.updatedLines, 1);
    EXPECT_EQ(r.appendedRows, 1);
    EXPECT_EQ(m.dm.PersonTable.recordCount(), 2);
    ASSERT_TRUE(m.dm.PersonTable.locate("PersonDescription", "ANN"));
    EXPECT_EQ(kv::data::readText(m.dm.PersonTable, "City"), "Lyon");
    // "05 Mar 2004" read with DD-MMM-YYYY gives 5 March 2004.
    EXPECT_EQ(kv::data::valueDate(m.dm.PersonTable.fieldValue("Birthdate")), QDate(2004, 3, 5));
}

// --- the picture export command and the status window ---

TEST_F(WindowTest, PictureExportCommandWritesTheFoundPicturesTheUserMaySee)
{
    kv::test::OpenDataModule m;
    // Both pictures are in the search result, but only rating 1 is permitted, so the picture with
    // rating 3 must be left out of the file.
    m.db().exec(
        "INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID) VALUES (1, 'Beach', 1), "
        "(2, 'Secret', 3)");
    m.dm.PermittedRatings.append(1);
    m.dm.SearchResult.append(1);
    m.dm.SearchResult.append(2);
    const QString file = path("found.txt");
    bool sawDateRange = true;
    kv::common::ModalHandlerScope handler([&](QObject& window) {
        auto& f = dynamic_cast<TExportForm&>(window);
        // Recorded so the test can check that picture export turns the date range off.
        sawDateRange = f.FromDateEdit->isEnabled();
        f.AvailableList->setCurrentItem(f.AvailableList->findItems("Picture Description", Qt::MatchExactly).first());
        f.AddFieldButton->click();
        f.ExportFormatCombo->setCurrentText("ASCII Tab Delimited");
        f.DateFormatCombo->setCurrentText("YYYY-MM-DD");
        f.FileNameEdit->setText(file);
        f.ExportButton->click();
        return f.result();
    });
    // Returns true when the export runs to the end.
    EXPECT_TRUE(ExportFoundPictures(m.dm));
    EXPECT_FALSE(sawDateRange);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // One chosen field in tab format, each record ending in CRLF; only the permitted picture
    // appears.
    EXPECT_EQ(written.readAll(), "Beach\r\n");
    // Exactly one message, ending in the written file's path.
    EXPECT_EQ(messages.texts(), QStringList{"Export Compleated; Data Exported To: " + file});
    EXPECT_FALSE(m.dm.ShowSearchResult);
    // Any progress window opened during the export must be closed by the time it returns.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<kv::common::TProcessForm*>(w) && w->isVisible()) << "progress window left open";

    // Cancelled: nothing is written or said.
    messages.clear();
    // This newer scope answers the window while it lives, so the export form is rejected at once.
    kv::common::ModalHandlerScope cancel([](QObject&) { return int(QDialog::Rejected); });
    // Returns false on cancel, writes nothing and shows no message.
    EXPECT_FALSE(ExportFoundPictures(m.dm));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(WindowTest, StatusWindowShowsTextGaugeAndCount)
{
    StatusWindowProgress progress;
    // Starts the run with its text and the gauge's maximum, and opens the window.
    progress.start("Please Wait: Exporting Data", 40);
    kv::common::TProcessForm* window = progress.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->line1(), "Please Wait: Exporting Data");
    EXPECT_TRUE(window->ProgressBar->isVisible());
    EXPECT_EQ(window->ProgressBar->maximum(), 40);
    // A run started outside a StoppableRuns scope offers no stop button.
    EXPECT_FALSE(window->stopAllowed());
    progress.setPosition(25);
    progress.setItem("Beach");
    EXPECT_EQ(window->ProgressBar->value(), 25);
    // The count label reads as position "of" maximum.
    EXPECT_EQ(window->CountLabel->text(), "25 of 40");
    EXPECT_EQ(window->item(), "Beach");
    progress.finish();
    // finish closes the window, after which progress hands back no window.
    EXPECT_EQ(progress.window(), nullptr);
}

// A run started where stopping is clean offers the button; a click on it
// ends the run at its next step, and the window goes with the run.
TEST_F(WindowTest, AStoppableRunEndsAtTheStepAfterItsButtonIsClicked)
{
    StatusWindowProgress progress;
    int steps = 0;
    bool stopped = false;
    try {
        // Runs started while this scope lives get a stop button; the scope ends with the try
        // block.
        StoppableRuns stoppable;
        ProgressRun run(&progress, "Please Wait Creating Person Detail Files!", 10);
        ASSERT_NE(progress.window(), nullptr);
        EXPECT_TRUE(progress.window()->stopAllowed());
        for (int i = 0; i < 10; ++i) {
            // The click comes after the fourth step; the fifth call to step then throws RunStopped
            // before the count is raised, which is why steps ends at 4.
            run.step();
            ++steps;
            if (i == 3)
                progress.window()->StopButton->click();
        }
    } catch (const RunStopped&) {
        stopped = true;
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(steps, 4);
    // The window is gone once the exception has unwound the run.
    EXPECT_EQ(progress.window(), nullptr);

    // Outside such a scope the run offers no button and goes to its end.
    ProgressRun plain(&progress, "Please Wait: Exporting Data", 2);
    // The scope is gone, so this run has no stop button, and its window is open while the run
    // lives.
    EXPECT_FALSE(progress.window()->stopAllowed());
}

}  // namespace
