#pragma once

#include <QDialog>
#include <QImage>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::pictures {

// "Picture Preview": one picture's preview at the preview size, with its own
// file opened ("Orginal"), the image copied to the clipboard ("Copy") and
// the file copied elsewhere ("Copy File"). Standalone when opened on its
// own; a companion of the picture editor or the bulk pause otherwise, which
// cannot be closed by itself.
class TPicturePreviewForm : public QDialog {
    Q_OBJECT
public:
    TPicturePreviewForm(data::TProgramDataForm& dm, bool standalone, QWidget* parent = nullptr);
    ~TPicturePreviewForm() override;

    // Loads the picture's preview (fitted into the preview size) and shows it.
    void LoadPicture(qint64 pictureId);
    qint64 pictureId() const { return m_pictureId; }
    bool standalone() const { return m_standalone; }

    void FormActivate();
    void CopyClick();
    void OrginalClick();
    void CopyFileClick();

    // The bottom row's buttons, in their order there.
    enum class Button { Close, Copy, Orginal, CopyFile, Help };
    QPushButton* button(Button which) const { return m_buttons[static_cast<qsizetype>(which)]; }
    QLabel* image() const { return m_image; }
    const QImage& shownImage() const { return m_shown; }

    // The preview window open now, if any.
    static TPicturePreviewForm* openWindow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    data::TProgramDataForm& m_dm;
    bool m_standalone;
    qint64 m_pictureId = -1;
    QImage m_shown;
    QLabel* m_image;
    QWidget* m_panel;
    std::vector<QPushButton*> m_buttons;
};

// "Copy Preview": copies the picture's file to a chosen directory, turned
// and reduced when asked.
class TCopyPreviewForm : public QDialog {
    Q_OBJECT
public:
    TCopyPreviewForm(data::TProgramDataForm& dm, qint64 pictureId, QWidget* parent = nullptr);
    ~TCopyPreviewForm() override;

    void BrowseClick();
    void CopyClick();
    // Whether "Copy" made a copy.
    bool copied() const { return m_copied; }

    QLineEdit* copyTo() const { return m_copyTo; }
    QCheckBox* rotate() const { return m_rotate; }
    QCheckBox* resize() const { return m_resize; }
    QSpinBox* maximumSize() const { return m_maximum; }

private:
    data::TProgramDataForm& m_dm;
    qint64 m_pictureId;
    bool m_copied = false;
    QLineEdit* m_copyTo;
    QCheckBox* m_rotate;
    QCheckBox* m_resize;
    QSpinBox* m_maximum;
};

// The standalone preview of a picture (double-clicks in the picture editor,
// the summary and the person editor): reloads and raises an open preview
// window, or shows a new one modally. Nothing opens while previews are off,
// for a picture whose rating the user may not see, or without its preview
// file.
void OpenPreviewWindow(data::TProgramDataForm& dm, qint64 pictureId, QWidget* owner = nullptr);

// The preview accompanying the picture editor and the bulk pause: an open
// window is reloaded, otherwise a new one owned by owner is made; it stays
// on top and does not block. Same conditions as OpenPreviewWindow.
void ShowPreviewCompanion(data::TProgramDataForm& dm, QWidget* owner, qint64 pictureId);

// Reloads an open preview window (after its picture's preview changed).
void RefreshPreviewWindow();

}  // namespace kv::pictures
