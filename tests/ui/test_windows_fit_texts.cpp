// Every window of the program, at its stored or default size, shows its
// texts whole. Each is rendered offscreen with one fixed font (DejaVu Sans
// of 12 pixels, so neither the machine's fonts nor its DPI count) over a
// catalogue holding typical values, every tab page in turn; no label, line
// edit, button, check box, tab or column header may be narrower than its
// text.
#include "support/TestWiring.h"
#include "support/WindowTest.h"

#include "admin/ui/InformationForm.h"
#include "admin/ui/SystemSettingsForm.h"
#include "app/ui/SplashForm.h"
#include "common/ui/BrowseForFolder.h"
#include "common/ui/CalendarForm.h"
#include "common/ui/HelpWindow.h"
#include "common/ui/SelectFileForm.h"
#include "common/ui/StatusWindows.h"
#include "data/FieldValue.h"
#include "pictures/ui/PictureChoosers.h"
#include "pictures/ui/form/PictureForm.h"
#include "pictures/PictureText.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"
#include "pictures/ui/form/PreviewForm.h"
#include "reference/ui/ExportForm.h"
#include "reference/ui/ImportForm.h"
#include "reference/ui/MoveReferenceForm.h"
#include "reference/editors/ui/FindForm.h"
#include "reference/editors/ui/ReferenceEditor.h"
#include "search/ui/AdvancedSearchForm.h"
#include "search/ui/BasicSearchForm.h"
#include "search/ui/LoadValuesForm.h"
#include "search/ui/SavedSearchForms.h"
#include "security/ui/LoggedInUsers.h"
#include "security/ui/LogonForm.h"
#include "security/ui/SecurityForm.h"
#include "security/ui/SetupUsersForm.h"
#include "security/ui/UserForm.h"
#include "show/ui/ScreenSaverForm.h"
#include "show/ui/SlideShowForm.h"
#include "storage/ui/BulkLoadForm.h"
#include "storage/ui/MoveCopyForm.h"
#include "ui/main/MainForm.h"
#include "web/ui/AddressReportForm.h"
#include "web/upload/ui/FtpForm.h"
#include "web/ui/PictureByPersonForm.h"
#include "web/ui/ReportsBasicForm.h"
#include "web/upload/ui/UploadAlbumForm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using kv::data::TProgramDataForm;

// The text as drawn: a mnemonic "&" is not drawn, "&&" is one "&".
QString shownText(const QString& text, bool mnemonics)
{
    // Without mnemonics the text is drawn as written.
    if (!mnemonics)
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each "&" followed by a character is dropped and that character kept, e.g. "Save &&
        // &Close" becomes "Save & Close"; a lone "&" at the very end has nothing after it and is
        // kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// The widest line of the text in the widget's font.
int textWidth(const QWidget* w, const QString& text)
{
    // Each line is measured separately and the widest one wins; an empty text gives 0.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

// Collects every text narrower than its place in one window.
class Fit {
public:
    // The window's name starts each message, so one list can hold offenders from all windows.
    explicit Fit(QString window)
        : m_window(std::move(window))
    {
    }

    // Kept in a set, so a text reported on several tab passes is listed once; the order is not
    // fixed.
    QStringList offenders() const { return m_offenders.values(); }

    void check(QWidget* window)
    {
        // Hidden widgets, such as those on tab pages not current, are skipped. The casts are tried
        // in order, and the header test comes before the item view test because a QHeaderView is
        // also a QAbstractItemView.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->width() <= 0)
                continue;
            if (auto* label = qobject_cast<QLabel*>(w))
                checkLabel(label);
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                checkEdit(edit);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                checkButton(button);
            else if (auto* header = qobject_cast<QHeaderView*>(w))
                checkHeader(header);
            else if (auto* view = qobject_cast<QAbstractItemView*>(w))
                checkCells(view);
            else if (auto* tabs = qobject_cast<QTabBar*>(w))
                checkTabs(tabs);
        }
    }

private:
    void offend(const char* kind, const QString& text, int has, int needs)
    {
        // E.g. "Place: label "Name" is 40 wide, its text needs 52".
        m_offenders.insert(QStringLiteral("%1: %2 \"%3\" is %4 wide, its text needs %5")
                               .arg(m_window, QLatin1String(kind), text)
                               .arg(has)
                               .arg(needs));
    }

    void checkLabel(QLabel* label)
    {
        const QString text = label->text();
        // Wrapped, rich text and picture labels do not draw one plain line per text line, so their
        // width cannot be measured this way.
        if (text.isEmpty() || label->wordWrap() || Qt::mightBeRichText(text) || !label->pixmap().isNull())
            return;
        // The label's "&" is taken as a mnemonic only when it has a buddy.
        const QString shown = shownText(text, label->buddy() != nullptr);
        // The margin sits on both sides and the indent on one; a negative indent counts as 0. E.g.
        // text 60 wide with margin 1 and indent 0 needs 62.
        const int needs = textWidth(label, shown) + 2 * label->margin() + std::max(0, label->indent());
        const int has = label->contentsRect().width();
        if (has < needs)
            offend("label", shown, has, needs);
    }

    void checkEdit(QLineEdit* edit)
    {
        // The displayed text, so a password edit is measured by what it shows; blank edits are not
        // checked.
        const QString text = edit->displayText();
        if (text.trimmed().isEmpty())
            return;
        QStyleOptionFrame option;
        option.initFrom(edit);
        // The frame width goes into the option so the style's contents rectangle leaves the frame
        // out.
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                                            : 0;
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        // The line edit keeps 2 pixels on each side of its text.
        const int has = contents.width() - margins.left() - margins.right() - 4;
        const int needs = textWidth(edit, text) + 1;  // the cursor after it
        if (has < needs)
            offend("line edit", text, has, needs);
    }

    void checkButton(QAbstractButton* button)
    {
        // A button always treats "&" as a mnemonic.
        const QString text = shownText(button->text(), true);
        if (text.isEmpty())
            return;
        // An icon-only tool button draws no text.
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        // Text, icon and icon size are set so the style lays out the contents as the button does.
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        int needs = textWidth(button, text);
        // For check boxes and radio buttons the contents rectangle already leaves out the
        // indicator; other buttons with an icon need its width and a 4 pixel gap besides the text.
        if (qobject_cast<QCheckBox*>(button))
            element = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(button))
            element = QStyle::SE_RadioButtonContents;
        else if (!button->icon().isNull())
            needs += button->iconSize().width() + 4;
        // Tool buttons are measured by their own width less the frame on both sides, not by a push
        // button's contents rectangle.
        if (qobject_cast<QToolButton*>(button)) {
            // A tool button's text is drawn inside its frame.
            const int has = button->width() - 2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
            if (has < needs)
                offend("button", text, has, needs);
            return;
        }
        const int has = button->style()->subElementRect(element, &option, button).width();
        if (has < needs)
            offend(qobject_cast<QPushButton*>(button) ? "button" : "check box", text, has, needs);
    }

    void checkHeader(QHeaderView* header)
    {
        // Only horizontal headers with a model carry column titles.
        if (header->orientation() != Qt::Horizontal || !header->model())
            return;
        auto* view = qobject_cast<QAbstractItemView*>(header->parentWidget());
        // The parent view's viewport bounds what can be seen; a header with no such parent uses
        // its own width.
        const int viewport = view ? view->viewport()->width() : header->width();
        // The columns fit the grid: no part of them is scrolled out of sight.
        if (view && view->horizontalScrollBar()->maximum() > 0)
            offend("grid", QStringLiteral("its columns"), viewport, viewport + view->horizontalScrollBar()->maximum());
        // Logical indexes are walked; sectionPosition gives each one's place in visual order.
        for (int logical = 0; logical < header->count(); ++logical) {
            if (header->isSectionHidden(logical))
                continue;
            const QString text = header->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            // What of the section can be seen at the start of the view.
            const int start = header->sectionPosition(logical);
            // E.g. a section 100 wide starting at 350 in a 400 wide viewport has 50; one starting
            // past the viewport gets a negative width and is reported.
            const int has = std::min(header->sectionSize(logical), viewport - start);
            // A section is drawn in bold while its column holds the current
            // row's selection.
            QFont bold = header->font();
            // Measured in bold always, the wider of its two looks.
            bold.setBold(true);
            // Header margin on both sides, plus the sort mark only for the section showing it.
            const int needs = QFontMetrics(bold).horizontalAdvance(text)
                              + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header)
                              + (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical
                                     ? header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header)
                                     : 0);
            if (has < needs)
                offend("column header", text, has, needs);
        }
    }

    // The cells of the first rows of a grid or list, in the columns shown.
    void checkCells(QAbstractItemView* view)
    {
        const QAbstractItemModel* model = view->model();
        // Headers are checked column by column in checkHeader instead.
        if (!model || qobject_cast<QHeaderView*>(view))
            return;
        // Focus frame margin plus 1 pixel, on each side of the text.
        const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        // Only the first five rows are checked, in every column.
        for (int row = 0; row < std::min(model->rowCount(), 5); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                const QString text = model->data(index, Qt::DisplayRole).toString();
                const QRect rect = view->visualRect(index);
                // Hidden columns have an empty rectangle, and cells starting right of the viewport
                // cannot be seen.
                if (text.isEmpty() || rect.isEmpty() || rect.left() >= view->viewport()->width())
                    continue;
                if (model->data(index, Qt::CheckStateRole).isValid()
                    || !model->data(index, Qt::DecorationRole).isNull())
                    continue;  // a check box or icon besides the text: not measured here
                // In the cell's own font when it has one.
                const QVariant font = model->data(index, Qt::FontRole);
                // Font attributes the cell leaves unset are taken from the view's font.
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>().resolve(view->font()) : view->font());
                const int needs = metrics.horizontalAdvance(text) + margin;
                // The cell is clipped to the viewport on both sides, e.g. left -20 and right 79
                // gives 80 - 0 = 80.
                const int has = std::min(rect.right() + 1, view->viewport()->width()) - std::max(rect.left(), 0);
                if (has < needs)
                    offend("cell", text, has, needs);
            }
        }
    }

    void checkTabs(QTabBar* tabs)
    {
        // The style's horizontal padding of a tab, added to each tab's text.
        const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            const QString text = shownText(tabs->tabText(i), true);
            const QRect rect = tabs->tabRect(i);
            // Tabs are clipped to the bar, as cells are to their viewport.
            const int has = std::min(rect.right() + 1, tabs->width()) - std::max(rect.left(), 0);
            const int needs = textWidth(tabs, text) + space;
            if (has < needs)
                offend("tab", text, has, needs);
        }
    }

    QString m_window;
    QSet<QString> m_offenders;
};

// One window of the program: its name and how it is made.
struct WindowCase {
    // Also used as the trace shown by a failing assertion.
    const char* name;
    // Builds the window over the given data form; the caller owns what it returns.
    std::function<std::unique_ptr<QWidget>(TProgramDataForm& dm)> make;
};

// Passes the data form first, then the arguments copied when the list is built.
template <class Window, class... Args>
std::function<std::unique_ptr<QWidget>(TProgramDataForm&)> withData(Args... args)
{
    return [=](TProgramDataForm& dm) { return std::unique_ptr<QWidget>(new Window(dm, args...)); };
}

// For windows built without the data form; it is ignored.
template <class Window, class... Args>
std::function<std::unique_ptr<QWidget>(TProgramDataForm&)> plain(Args... args)
{
    return [=](TProgramDataForm&) { return std::unique_ptr<QWidget>(new Window(args...)); };
}

// The editor is made by kind through createEditor and owned by the returned pointer.
std::function<std::unique_ptr<QWidget>(TProgramDataForm&)> editor(kv::reference::EditorKind kind)
{
    return [kind](TProgramDataForm& dm) { return std::unique_ptr<QWidget>(kv::reference::createEditor(kind, dm)); };
}

class WindowsFitTest : public kv::test::WindowTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything here uses it.
        WindowTest::SetUp();
        kv::test::wireProgram();  // the media type and location editors among them
        // ASSERT in SetUp stops this test when the font file cannot be added.
        const int font = QFontDatabase::addApplicationFont(kv::pictures::PictureFontFile(false));
        ASSERT_GE(font, 0) << "DejaVu Sans (fonts-dejavu-core) is needed";
        // The file's first family at 12 pixels, so the size does not depend on the screen's DPI.
        QFont dejaVu(QFontDatabase::applicationFontFamilies(font).value(0));
        dejaVu.setPixelSize(12);
        // Set before any window is made, so every widget created later starts from this font.
        QApplication::setFont(dejaVu);

        auto& r = kv::security::SecurityData();
        // Each right in the list is set true, so the windows are built as for a user holding all
        // of them.
        for (const kv::security::RightInfo& info : kv::security::rightsList())
            *r.right(QString::fromLatin1(info.field)) = true;
        // User 1 matches the ModifiedBy value written into every row by seed.
        kv::data::LoginData().UserID = 1;
        kv::data::LoginData().LoginName = QStringLiteral("SUPERVISOR");
        kv::data::LoginData().UserName = QStringLiteral("Supervisor");
        kv::data::SystemInfo().ShowPreview = true;
        seed();
    }

    // Values as a household's catalogue holds them; every modified date is
    // one of the widest a date and time can be.
    void seed()
    {
        // One row per table, linked by id 1 wherever a row refers to another.
        const char* rows[] = {
            "INSERT INTO PersonGroup (PersonGroupID, PersonGroupDescription) VALUES (1, 'Family')",
            "INSERT INTO Person (PersonID, PersonDescription, GroupType, Birthdate, HomePhone, WorkPhone, CellPhone, "
            "ZipCode, City, Email) VALUES (1, 'Ann Smith', 1, '1960-02-29', '(555) 123-4567', '(555) 987-6543', "
            "'(555) 222-3333', '12345-6789', 'Springfield', 'ann@example.com')",
            "INSERT INTO Place (PlaceID, PlaceDescription) VALUES (1, 'Lake Tahoe')",
            "INSERT INTO Catagory (CatagoryID, CatagoryDescription) VALUES (1, 'Birds')",
            "INSERT INTO SubCatagory (SubCatagoryID, CatagoryID, SubCatagoryDescription) VALUES (1, 1, 'Owls')",
            "INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'Everyone')",
            "INSERT INTO MediaType (MediaTypeID, MediaTypeDescription, ShowFileName, ShowDiscLabel) "
            "VALUES (1, 'Folder', 1, 1)",
            "INSERT INTO StorageLocation (StorageLocationID, MediaType, StorageLocationDescriptio, Directory, "
            "DiscLabel) VALUES (1, 1, 'Pictures', '/home/ann/Pictures/', 'Holiday 2026')",
            "INSERT INTO Album (AlbumID, AlbumDescription) VALUES (1, 'Summer')",
            "INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, PlaceID, CatagoryID, SubCatagoryID, "
            "PhotograherID, RatingID, MediaTypeID, StorageLocationID, FileName, PictureComments) VALUES "
            "(1, 'Owl at dusk', '2026-12-28', 1, 1, 1, 1, 1, 1, 1, 'owl.jpg', 'On the old pine')",
            "INSERT INTO PicturePeople (PicturePeopleID, PictureID, PersonID) VALUES (1, 1, 1)",
            "INSERT INTO AlbumList (AlbumListID, AlbumID, AlbumPictureID) VALUES (1, 1, 1)",
        };
        for (const char* row : rows)
            m.db().exec(QString::fromUtf8(row));
        // Every row modified by the supervisor at a wide date and time.
        const char* stamps[][3] = {
            {"PersonGroup", "PersonGroupModifiedBy", "PersonGroupModifiedDate"},
            {"Person", "PersonModifiedBy", "PersonModifiedDate"},
            {"Place", "PlaceModifiedBy", "PlaceModifiedDate"},
            {"Catagory", "CatagoryModifiedBy", "CatagoryModifiedDate"},
            {"SubCatagory", "SubCatagoryModifiedBy", "SubCatagoryModifiedDate"},
            {"Rating", "RatingModifedBy", "RatingModifedDate"},
            {"MediaType", "MediaTypeModifedBy", "MediaTypeModifiedDate"},
            {"StorageLocation", "StorageLocationModifiedBy", "StorageLocaitonModifiedDa"},
            {"Album", "AlbumModifiedBy", "AlbumModifiedDate"},
            {"PictureInfo", "PictureModifiedBy", "PictureModifiedDate"},
            {"PicturePeople", "PicturePeopleModifedBy", "PicturePeopleModifedDate"},
            {"AlbumList", "AlbumListModifiedBy", "AlbumListModifiedDate"},
        };
        // No WHERE clause: every row of each table is stamped, here the single seeded row.
        for (const auto& s : stamps)
            m.db().exec(QStringLiteral("UPDATE %1 SET %2 = 1, %3 = '2026-12-28 22:29:51'")
                            .arg(QLatin1String(s[0]), QLatin1String(s[1]), QLatin1String(s[2])));
        // Active tables are refreshed so they show the rows just written.
        for (kv::data::Table* t : dm.tables())
            if (t->active())
                t->refresh();
        // Rating 1 and picture "1" are the seeded ones, so windows listing permitted ratings or
        // search results have a row to show.
        dm.PermittedRatings.append(1);
        dm.SearchResult.clear();
        dm.SearchResult.append(QStringLiteral("1"));
        // Picture 1 is made current so the picture windows open on it.
        ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", 1));
    }

    // Shows the window, every tab page of it in turn, and collects what does
    // not fit.
    QStringList offenders(const QString& name, QWidget* window)
    {
        Fit fit(name);
        // Processing events after show lets layouts give widgets their sizes before they are
        // measured.
        window->show();
        QApplication::processEvents();
        fit.check(window);
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                // A tab widget not visible when its turn comes, such as one on another tab
                // widget's page that is not current, is skipped.
                if (!tabs->isVisible())
                    break;
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                fit.check(window);
            }
            // Leaves the first page current again before the next tab widget is walked.
            tabs->setCurrentIndex(0);
        }
        return fit.offenders();
    }
};

}  // namespace

TEST_F(WindowsFitTest, EveryWindowShowsItsTextsWhole)
{
    using kv::reference::EditorKind;
    // The help window is given the help folder of the source tree.
    const QString guide = QStringLiteral(KV_SOURCE_DIR "/share/help/");
    const WindowCase windows[] = {
        {"Main", [](TProgramDataForm&) { return std::unique_ptr<QWidget>(new kv::ui::TMainForm(false)); }},
        {"Place", editor(EditorKind::Place)},
        {"Category", editor(EditorKind::Category)},
        {"Sub-Category", editor(EditorKind::SubCategory)},
        {"Rating", editor(EditorKind::Rating)},
        {"Person Group", editor(EditorKind::PersonGroup)},
        {"Album", editor(EditorKind::Album)},
        {"Person", editor(EditorKind::Person)},
        {"Media Type", editor(EditorKind::MediaType)},
        {"Storage Location", editor(EditorKind::StorageLocation)},
        {"Find",
         [](TProgramDataForm& dm) {
             // The find window searches the place table.
             return std::unique_ptr<QWidget>(new kv::reference::TFindForm(dm, dm.PlaceTable));
         }},
        {"Picture Detail", withData<kv::pictures::TPictureForm>()},
        {"Picture Summary", withData<kv::pictures::TPicturesSummaryForm>()},
        {"Picture Preview", withData<kv::pictures::TPicturePreviewForm>(true)},
        {"Copy Preview", withData<kv::pictures::TCopyPreviewForm>(qint64(1))},
        {"Select File",
         [](TProgramDataForm& dm) { return std::unique_ptr<QWidget>(kv::pictures::NewSelectFileForm(dm)); }},
        {"Bulk Load", withData<kv::storage::TBulkLoadForm>(kv::storage::TBulkLoadForm::Mode::Load)},
        {"Scan For Pictures", withData<kv::storage::TBulkLoadForm>(kv::storage::TBulkLoadForm::Mode::Scan)},
        {"Scan For New Pictures", withData<kv::storage::TScanForNewPicturesForm>()},
        {"Load Errors", plain<kv::storage::TLoadErrorsForm>()},
        {"Copy / Move", withData<kv::storage::TMoveCopyForm>()},
        {"Basic Search", withData<kv::search::TBasicSearchForm>()},
        {"Advanced Search", withData<kv::search::TAdvancedSearchForm>()},
        {"Load Values", withData<kv::search::TLoadValuesForm>()},
        {"Save Search", withData<kv::search::TSaveSearchForm>()},
        {"Load Search", withData<kv::search::TLoadSearchForm>()},
        {"Saved Searches", withData<kv::search::TSavedSearchesForm>()},
        {"Slide Show", withData<kv::show::TSlideShowForm>()},
        {"Screen Saver Slide Show", withData<kv::show::TScreenSaverForm>()},
        {"Reports", withData<kv::web::TReportsBasicForm>()},
        {"Picture Count", withData<kv::web::TPictureByPersonForm>()},
        {"Address Book", withData<kv::web::TAddressReportForm>(kv::web::TAddressReportForm::AddressBook)},
        {"Upload Pictures", withData<kv::web::TUploadAlbumForm>()},
        {"FTP", plain<kv::web::TFTPForm>()},
        {"System Settings", withData<kv::admin::TSystemSettingsForm>(false)},
        {"Information", withData<kv::admin::TInformationForm>()},
        {"Security", withData<kv::security::TSecurityForm>()},
        {"User Settings", withData<kv::security::TUserForm>(false)},
        {"User Setup",
         [this](
             TProgramDataForm&
                 dm) { return std::unique_ptr<QWidget>(new kv::security::TSetupUsersForm(dm, m.catalogue.path())); }},
        {"Logged In Users",
         [this](
             TProgramDataForm&
                 dm) { return std::unique_ptr<QWidget>(new kv::security::TLoggedInUsersForm(dm, m.catalogue.path())); }},
        {"Logon", withData<kv::security::TLogonForm>(false)},
        {"Logins Disabled", plain<kv::app::TLoginsDisabledForm>()},
        {"Splash", plain<kv::app::TSplashForm>()},
        {"Export", plain<kv::reference::TExportForm>()},
        {"Import", plain<kv::reference::TImportForm>()},
        {"Move Rating", withData<kv::reference::TMoveRatingForm>(qint64(1))},
        {"Move Group", withData<kv::reference::TMoveGroupForm>(qint64(1))},
        {"Calendar", plain<kv::common::TCalendarForm>()},
        {"Browse For Folder", plain<kv::common::TDirectoryForm>()},
        {"Help", plain<kv::common::THelpForm>(guide)},
        {"Please Wait", plain<kv::common::TMessageForm>()},
        {"Messages", plain<kv::common::TProcessForm>()},
    };
    QStringList all;
    // Each window is built, checked, closed and deleted before the next is made.
    for (const WindowCase& w : windows) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<QWidget> window = w.make(dm);
        ASSERT_TRUE(window);
        all << offenders(QString::fromLatin1(w.name), window.get());
        window->close();
    }
    // Offenders from every window are gathered first, so one failure lists them all.
    EXPECT_TRUE(all.isEmpty()) << all.join(QLatin1Char('\n')).toStdString();
}
