#pragma once

#include "common/ui/CloseStepDialog.h"
#include "pictures/SummaryWindow.h"

#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kv::common {
class DBGrid;
}

namespace kv::data {
class TProgramDataForm;
}

namespace kv::pictures {

class TPictureGridView;

// "Picture Summary": the catalogue's browser over PictureInfoTable, every
// picture the user may see or, while ShowSearchResult is set, the pictures
// found; with the current picture's summary and preview. Its two views
// show the same rows: the list, and the grid of previews (where the
// summary stands beside the grid, the preview being in the tiles); the
// grid/list buttons switch between them and the user's choice is
// remembered on the workstation.
class TPicturesSummaryForm : public common::TCloseStepDialog {
    Q_OBJECT
public:
    explicit TPicturesSummaryForm(data::TProgramDataForm& dm, QWidget* parent = nullptr);
    ~TPicturesSummaryForm() override;

    void FormActivate();
    // The grid's column titles: 1 "Date Taken", 2 "Description".
    void TitleClick(int column);
    void DetailsClick();
    void InsertClick();
    void DeleteClick();
    void FindClick();
    void MoveClick();
    void ExportClick();
    // A double click on the preview: the picture's preview window.
    void PreviewDoubleClick();
    // The summary and preview of the current picture shown again.
    void RefreshSummary();
    // Shows a view; with remember, as the user's choice for next time.
    void setView(SummaryView view, bool remember = true);
    SummaryView view() const { return m_view; }

    common::DBGrid* grid() const { return m_grid; }
    TPictureGridView* pictureGrid() const { return m_pictureGrid; }
    QToolButton* viewButton(SummaryView view) const { return view == SummaryView::Grid ? m_gridButton : m_listButton; }
    // The grid's order (its list has the column titles): "Description", "Date Taken".
    QComboBox* orderBox() const { return m_order; }
    // The bottom row's buttons, in their order there.
    enum class Button { Export, Find, Delete, Insert, Details, Move, Help, Close };
    QPushButton* button(Button which) const { return m_buttons[static_cast<qsizetype>(which)]; }
    QLabel* previewImage() const { return m_image; }
    QLabel* noPreviewLabel() const { return m_noPreview; }
    // The read-only text shown beside a "Summary Data" caption ("Place:").
    QString summaryText(const QString& caption) const;

protected:
    bool FormClose(int result) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 currentId() const;
    void setTitles(int orderedColumn);
    void afterEditor();

    data::TProgramDataForm& m_dm;
    common::DBGrid* m_grid;
    TPictureGridView* m_pictureGrid;
    QStackedWidget* m_views;
    QToolButton* m_listButton;
    QToolButton* m_gridButton;
    QLabel* m_orderLabel;
    QComboBox* m_order;
    QGroupBox* m_previewGroup;
    SummaryView m_view = SummaryView::List;
    QLabel* m_image;
    QLabel* m_noPreview;
    std::vector<std::pair<QString, QLineEdit*>> m_summary;
    std::vector<QWidget*> m_modified;
    std::vector<QPushButton*> m_buttons;
    bool m_activated = false;
};

// Makes this window the picture summary that OpenPicturesSummary shows.
void InstallPicturesSummary();

}  // namespace kv::pictures
