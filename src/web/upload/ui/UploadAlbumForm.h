#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::web {

// "Upload Picture": the albums to publish are chosen, the generate
// directory is emptied, each album's site is generated into it and the
// result is uploaded.
class TUploadAlbumForm : public QDialog {
    Q_OBJECT
public:
    explicit TUploadAlbumForm(data::TProgramDataForm& dm, QWidget* owner = nullptr);

    void AddClick();
    void RemoveClick();
    void UploadClick();

private:
    // Tests reach the window's insides through this, defined in the test.
    friend struct TUploadAlbumFormTestAccess;

    QListWidget* AvailableAlbums;
    QListWidget* SelectedAlbums;
    QPushButton* AddButton;
    QPushButton* RemoveButton;
    QPushButton* HelpButton;
    QPushButton* UploadButton;
    QPushButton* CloseButton;

    void updateUpload();
    data::TProgramDataForm& m_dm;
};

// "Web Options" > "Upload Pictures".
void UploadPicturesClick(data::TProgramDataForm& dm, QWidget* owner);

}  // namespace kv::web
