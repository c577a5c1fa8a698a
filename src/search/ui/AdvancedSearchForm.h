#pragma once

#include "search/AdvancedSearch.h"
#include "search/ReportTemplates.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::common {
class DBLookupComboBox;
}
namespace kv::data {
class TProgramDataForm;
}
namespace kv::reference {
class ListAllRowsScope;
}

namespace kv::search {

class SearchTypeFilterScope;

// The advanced search: up to eight condition rows joined with And/Or/Not
// and grouped with parentheses, up to three sort keys (Reports and Slide
// Show modes) and, in the Reports mode, the album whose templates make the
// pages. The opener sets the mode, shows it modally and, after OK, reads
// ConditionLines and OrderText for FindPicturesByConditions (and the
// templates in the Reports mode). While it is open SearchTable offers only
// the "Advanced" saved searches.
class TAdvancedSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit TAdvancedSearchForm(data::TProgramDataForm& dm, QWidget* parent = nullptr);
    ~TAdvancedSearchForm() override;

    void setMode(AdvancedSearchMode mode);
    AdvancedSearchMode mode() const { return m_mode; }

    // The widgets of one row (k 0 to 7); row 0 has no joiner.
    struct RowControls {
        QComboBox* joiner = nullptr;
        QLineEdit* groupOpen = nullptr;
        QComboBox* field = nullptr;
        QComboBox* condition = nullptr;
        QLineEdit* value = nullptr;
        QPushButton* valueList = nullptr;
        QLineEdit* groupClose = nullptr;
    };
    const RowControls& rowControls(int k) const { return m_rows.at(k); }
    QComboBox* sortBox(int i) const { return m_sortFields.at(i); }
    QComboBox* directionBox(int i) const { return m_sortDirections.at(i); }
    common::DBLookupComboBox* albumBox() const { return m_album; }
    QLabel* albumLabel() const { return m_albumLabel; }
    QPushButton* actionButton() const { return m_action; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* loadButton() const { return m_load; }
    QPushButton* helpButton() const { return m_help; }

    void JoinerChange(int k, int index);
    void FieldChange(int k, int index);
    void ConditionChange(int k, int index);
    void GroupOpenChange(int k, const QString& text);
    void GroupCloseChange(int k, const QString& text);
    void ValueChange(int k, const QString& text);
    // The row's list button, or a click in its value box while the button
    // is enabled: the Load Values window.
    void ValueListClick(int k);
    void SortChange(int i, int index);
    void DirectionChange(int i, int index);
    void ActionClick();
    void LoadClick();
    void SaveClick();
    void ReplaceClick();

    const AdvancedSearchChoice& choice() const { return m_choice; }
    // What the opener reads after OK.
    QStringList ConditionLines() const { return m_choice.ConditionLines(); }
    QString OrderText() const { return m_choice.OrderText(); }
    // Reports mode: the chosen album's templates and description.
    const ReportTemplates& reportTemplates() const { return m_templates; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRow(int k);
    void showRows();
    void showRow(int k);
    void showSort();
    void showButtons();
    void markFailing(const AdvancedSearchValidation& validation);
    // Validates and, in the Reports mode, checks the album; false (with
    // the message shown) when the rows cannot be searched or saved.
    bool validate(bool withAlbum);

    data::TProgramDataForm& m_dm;
    AdvancedSearchMode m_mode = AdvancedSearchMode::Search;
    AdvancedSearchChoice m_choice;
    ReportTemplates m_templates;
    std::unique_ptr<SearchTypeFilterScope> m_filter;
    std::unique_ptr<reference::ListAllRowsScope> m_allSubCategories;
    std::unique_ptr<reference::ListAllRowsScope> m_allLocations;
    std::array<RowControls, kConditionRows> m_rows;
    std::array<FieldType, kConditionRows> m_listedType{};
    std::array<QComboBox*, kSortKeys> m_sortFields{};
    std::array<QComboBox*, kSortKeys> m_sortDirections{};
    QLabel* m_sortLabel;
    QLabel* m_albumLabel;
    common::DBLookupComboBox* m_album;
    QPushButton* m_help;
    QPushButton* m_replace;
    QPushButton* m_save;
    QPushButton* m_load;
    QPushButton* m_action;
    QPushButton* m_cancel;
};

}  // namespace kv::search
