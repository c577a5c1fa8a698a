/*
 * Asks once whether to save or cancel the unsaved rows of several tables, and routes every way a
 * window can close through its FormClose step before QDialog closes it. done() runs the step,
 * keeps a second close from starting while the first is still asking, and records whether the step
 * refused. closeEvent reads that record to keep the window open. QPointer checks let the window be
 * deleted during the step without any member being touched afterwards.
 */
#include "common/ui/CloseStepDialog.h"

#include "common/MessageService.h"
#include "data/Table.h"

#include <QCloseEvent>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace kv::common {

namespace {

bool editing(const data::Table& t)
{
    return t.state() == data::DataSet::State::Edit || t.state() == data::DataSet::State::Insert;
}

}  // namespace

bool SaveOrCancelChanges(std::initializer_list<data::Table*> tables)
{
    // No question is asked when no non-null table is in Edit or Insert; closing then simply goes
    // ahead.
    if (std::none_of(tables.begin(), tables.end(), [](const data::Table* t) { return t && editing(*t); }))
        return true;
    const bool save = askQuestion(QStringLiteral("Changes Not Saved, Save Changes?"));
    // Posting follows the order given. Cancelling runs backwards.
    std::vector<data::Table*> order(tables);
    if (!save)
        std::reverse(order.begin(), order.end());  // a detail row goes before its master's
    for (data::Table* t : order) {
        if (!t || !editing(*t))
            continue;
        if (!save)
            t->cancel();
        else if (!t->post())
            return false;
    }
    return true;
}

void TCloseStepDialog::done(int result)
{
    // A second close while the step is asking (Escape pressed behind a
    // question) waits for the first.
    if (m_inCloseStep) {
        m_refused = true;
        return;
    }
    m_inCloseStep = true;
    // The step may show questions and so run events; if the window is deleted meanwhile, the
    // QPointer turns null and nothing more is done.
    QPointer<TCloseStepDialog> self(this);
    m_closeResult = result;
    const bool mayClose = FormClose(result);
    if (!self)
        return;
    m_inCloseStep = false;
    // closeEvent reads this flag after done() returns.
    m_refused = !mayClose;
    if (!mayClose)
        return;
    m_closed = true;
    // FormClose may have replaced the result through setCloseResult.
    QDialog::done(m_closeResult);
}

void TCloseStepDialog::closeEvent(QCloseEvent* event)
{
    QPointer<TCloseStepDialog> self(this);
    done(QDialog::Rejected);
    // A refused step leaves the event ignored, so the window stays open.
    if (self)
        event->setAccepted(!m_refused);
}

}  // namespace kv::common
