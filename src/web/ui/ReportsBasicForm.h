#pragma once

#include "search/ui/BasicSearchForm.h"

namespace kv::web {

// "Reports Basic": the basic search's choice with the album whose templates
// make the report's pages. After OK the opener reads fieldText, valueText
// and orderText for FindPicturesByValue, and IndexTemplate, DetailTemplate
// and the album box's text for the site. The saved searches are "Basic"
// ones, shared with the basic search; they are filtered only while "Load"
// runs. With the attribute "Album" the album reported on is its own model.
class TReportsBasicForm : public search::TBasicSearchForm {
    Q_OBJECT
public:
    explicit TReportsBasicForm(data::TProgramDataForm& dm, QWidget* parent = nullptr);

    // "Create": the album's two template files must exist.
    void ActionClick() override;
    void LoadClick() override;

    QString IndexTemplate;
    QString DetailTemplate;
    QString albumText() const;
    common::DBLookupComboBox* albumBox() const { return m_album; }

protected:
    void choiceShown() override;

private:
    common::DBLookupComboBox* m_album;
};

}  // namespace kv::web
