/*
 * Builds the application-modal progress window that site commands report through as their
 * FtpDisplay, and the menu entry points that run the upload and delete commands in it.
 * RunSiteCommand opens the window inside a scope, hands it to the command together with the
 * catalogue's settings and the host-key question, and reports the outcome only after the window
 * has closed. Cancel does not close anything: reject only sets a flag, keepGoing returns that flag
 * while letting events through, and the command ends itself when it next asks. Every label update
 * repaints at once, because the command may be busy between event passes.
 */
#include "web/upload/ui/FtpForm.h"

#include "common/MessageService.h"
#include "common/ui/StatusWindows.h"
#include "web/PageGeneration.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kv::web {

namespace {

// Each line of the window: centred, shown as plain text so names holding markup characters appear
// as typed, and wide enough that long texts do not keep resizing the window.
QLabel* lineLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(440);
    return label;
}

// A bar starts hidden but keeps its room in the layout, so showing or hiding it later does not
// move the lines below it.
QProgressBar* gauge(QWidget* parent, const char* name)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setTextVisible(false);
    bar->setFixedHeight(16);
    QSizePolicy policy = bar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
    bar->hide();
    return bar;
}

}  // namespace

TFTPForm::TFTPForm(QWidget* owner)
    : QDialog(owner)
    , TitleLabel(lineLabel(this, "TitleLabel"))
    , Detail1(lineLabel(this, "Detail1"))
    , Detail2(lineLabel(this, "Detail2"))
    , Process1(lineLabel(this, "Process1"))
    , Gauge1(gauge(this, "Gauge1"))
    , CountLabel(lineLabel(this, "CountLabel"))
    , FileBytes(lineLabel(this, "FileBytes"))
    , FileGauge(gauge(this, "FileGauge"))
    , StatusLabel(lineLabel(this, "StatusLabel"))
    , CancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("FTPForm"));
    setWindowTitle(QStringLiteral("FTP"));
    setWindowModality(Qt::ApplicationModal);
    QFont big = TitleLabel->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    TitleLabel->setFont(big);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(CancelButton, &QPushButton::clicked, this, &TFTPForm::reject);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{TitleLabel, Detail1, Detail2, Process1, Gauge1, CountLabel,
                                                      FileBytes, FileGauge, StatusLabel})
        layout->addWidget(w);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void TFTPForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred only once shown, when its final size is known; with no primary screen the window
    // stays where Qt put it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TFTPForm::reject()
{
    // The command sees the cancellation at its next wait and ends itself;
    // the window stays until then.
    m_canceled = true;
    CancelButton->setEnabled(false);
}

// The repaint draws the text now rather than at the next event pass, which may be a while off when
// the command is blocked on the server.
void TFTPForm::setLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    label->repaint();
}

void TFTPForm::showTitles(const QString& title, const QString& detail1, const QString& detail2)
{
    setLabel(TitleLabel, title);
    setLabel(Detail1, detail1);
    setLabel(Detail2, detail2);
}

void TFTPForm::setProcess(const QString& text) { setLabel(Process1, text); }

void TFTPForm::setStatus(const QString& text)
{
    setLabel(StatusLabel, text);
    // An empty status ends a file's transfer: its byte line is cleared and its bar hidden until
    // the next setFileBytes.
    if (text.isEmpty()) {
        FileBytes->clear();
        FileGauge->hide();
    }
}

void TFTPForm::showGauge(int maximum)
{
    // A negative maximum is treated as 0. For example, maximum 4 gives a bar from 0 to 4 and a
    // count total of 5, so the label reads item 1 of 5.
    Gauge1->setRange(0, std::max(maximum, 0));
    Gauge1->setValue(0);
    Gauge1->show();
    Gauge1->repaint();
    // The gauge runs to one less than the number of items; the count shows
    // the item being worked on.
    m_countTotal = std::max(maximum, 0) + 1;
    m_countDone = 0;
    setLabel(CountLabel, common::ProgressCountText(1, m_countTotal));
}

void TFTPForm::stepGauge()
{
    // Both the bar and the count are capped, so extra steps do nothing. With maximum 4, four steps
    // bring the bar to 4 and the label to item 5 of 5, and a fifth step leaves both unchanged.
    Gauge1->setValue(std::min(Gauge1->value() + 1, Gauge1->maximum()));
    Gauge1->repaint();
    m_countDone = std::min(m_countDone + 1, m_countTotal);
    setLabel(CountLabel, common::ProgressCountText(m_countDone + 1, m_countTotal));
}

void TFTPForm::hideGauge()
{
    Gauge1->hide();
    CountLabel->clear();
}

void TFTPForm::setFileBytes(qint64 done, qint64 total)
{
    const QLocale locale;
    FileBytes->setText(QStringLiteral("%1 of %2 bytes").arg(locale.toString(done), locale.toString(total)));
    // The bar works in thousandths: file sizes exceed its int range.
    FileGauge->setRange(0, 1000);
    // For example, 1,500,000 of 3,000,000 bytes gives 500. The product is computed in qint64
    // before dividing, and a total of 0 leaves the bar empty instead of dividing by zero.
    FileGauge->setValue(total > 0 ? int(done * 1000 / total) : 0);
    FileGauge->show();
}

bool TFTPForm::keepGoing()
{
    // Handles pending events for up to 20 ms, so clicks on Cancel and repaints go through while
    // the command waits. Once cancelled, every later call returns false.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !m_canceled;
}

bool AskToTrustHostKey(const QString& host, const QString& fingerprint)
{
    // The parts of the question are separated by carriage returns; a false answer means the key is
    // not trusted.
    return common::askQuestion(QStringLiteral("The SFTP server %1 is not known yet.\rIts host key fingerprint is %2\r"
                                              "Trust this server and remember its key?")
                                   .arg(host, fingerprint));
}

bool RunSiteCommand(SiteCommand command, QWidget* owner)
{
    SiteOutcome outcome;
    {
        // The scope closes the window when this block ends, so the error or information box comes
        // up only after the session is over and the modal window is gone.
        common::WindowScope<TFTPForm> form(owner);
        form->show();
        form->repaint();
        outcome = command(SiteSettingsFromSystem(), *form, &AskToTrustHostKey);
    }
    if (outcome.result == SiteResult::Failed)
        common::showError(outcome.message);
    else if (outcome.result == SiteResult::Canceled)
        common::showInformation(outcome.message);
    // Stopped shows no message, and like Failed and Canceled it returns false.
    return outcome.result == SiteResult::Done;
}

void CurrentReportUploadClick(data::TProgramDataForm& dm, QWidget* owner)
{
    // A refusal is shown and the user is not asked anything.
    const QString refusal = CheckSiteSettings(dm, false);
    if (!refusal.isEmpty()) {
        common::showError(refusal);
        return;
    }
    if (common::askQuestion(QStringLiteral("Are You Sure You Want To Upload All The Files In The Generate Directory? "
                                           "(This is your only Warning)")))
        RunSiteCommand(&UploadSite, owner);
}

void DeleteWebSiteClick(QWidget* owner)
{
    if (common::askQuestion(QStringLiteral("Are You Sure You Want To Delete All The Files On The Web Server? "
                                           "(This is your only Warning)")))
        RunSiteCommand(&DeleteSite, owner);
}

}  // namespace kv::web
