#pragma once

// What a user does in the search windows, for the window tests: choosing
// an attribute and a value in a basic search window, and answering Load
// Search and Save Search.
#include "common/ui/DataControls.h"
#include "common/ModalWindows.h"
#include "data/ProgramDataForm.h"
#include "search/ui/BasicSearchForm.h"
#include "search/ui/SavedSearchForms.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace kv::test {

// The user picks the row with this key in the value box.
inline void chooseValue(search::TBasicSearchForm& form, qint64 key)
{
    common::DBLookupComboBox* box = form.valueBox();
    const int index = box->findData(key);
    ASSERT_GE(index, 0) << key;
    box->setCurrentIndex(index);
    emit box->activated(index);
}

inline void chooseItem(search::TBasicSearchForm& form, const QString& label)
{
    const int index = form.itemBox()->findText(label);
    form.itemBox()->setCurrentIndex(index);
    emit form.itemBox()->activated(index);
}

// Load Search answers by choosing the saved search with this ID.
inline common::ModalHandlerScope loadChooses(data::TProgramDataForm& dm, qint64 searchId)
{
    return common::ModalHandlerScope([&dm, searchId](QObject& w) {
        auto* load = qobject_cast<search::TLoadSearchForm*>(&w);
        EXPECT_TRUE(load);
        if (!load || !dm.SearchTable.locate("SearchID", searchId))
            return int(QDialog::Rejected);
        load->LoadClick();
        return load->result();
    });
}

// Save Search: the user types the description (a null text leaves it) and
// clicks Save.
inline common::ModalHandlerScope saveAs(data::TProgramDataForm& dm, const QString& description)
{
    return common::ModalHandlerScope([&dm, description](QObject& w) {
        auto* save = qobject_cast<search::TSaveSearchForm*>(&w);
        EXPECT_TRUE(save);
        if (!save)
            return int(QDialog::Rejected);
        if (!description.isNull())
            dm.SearchTable.setFieldValue("SearchDescription", description);
        save->SaveClick();
        return save->result();
    });
}

}  // namespace kv::test
