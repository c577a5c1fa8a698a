/*
 * Qt controls bound to one field of a data set. Each control owns a FieldDataLink whose reload
 * signal fires on record moves, changes to the bound field and rebinding; the control then redraws
 * from value(). User edits go back through write() and storeFieldValue, which first puts a browsed
 * Table row into edit; a refused write reloads the stored value. QuietWalk remembers a data set's
 * position and restores it when it goes out of scope, so lookup lists and the grid can walk a
 * table and come back. DataGridModel caches rows in blocks keyed by bookmark and reads them
 * lazily, and DBGrid keeps the view's current row and the table's cursor in step.
 */
#include "common/ui/DataControls.h"

#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "data/EngineError.h"
#include "data/FieldValue.h"
#include "data/Query.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>

namespace kv::common {

using data::DataSet;
using data::DataSource;
using data::FieldType;
using data::Table;

namespace {

// Month first, then day and a four-digit year; used both for showing dates and for reading
// timestamps.
const QString kDateForm = QStringLiteral("MM/dd/yyyy");
// A 12-hour clock with seconds and an AM/PM marker; the hour has no leading zero.
const QString kTimeForm = QStringLiteral("h:mm:ss AP");

// Edit and Insert both mean the data set holds an unsaved row.
bool isEditing(const DataSet& ds) { return ds.state() == DataSet::State::Edit || ds.state() == DataSet::State::Insert; }

// Two null or invalid values match each other and nothing else. Any other pair is compared through
// data::valueText, so values of different variant types match when their text is the same.
bool sameKey(const QVariant& a, const QVariant& b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull && bNull;
    return data::valueText(a) == data::valueText(b);
}

// A field value, or invalid when the data set cannot give one.
QVariant readField(const DataSet& ds, const QString& field)
{
    // Engine errors are logged and turned into an invalid value, so a repaint or a reload never
    // throws.
    try {
        return ds.fieldValue(field);
    } catch (const data::EngineError& e) {
        qWarning().noquote() << e.message();
        return {};
    }
}

}  // namespace

// Null or invalid values show as empty text. A date or timestamp that cannot be read is shown as
// its raw text rather than blank. Logical fields show True or False.
QString fieldDisplayText(FieldType type, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (type) {
    case FieldType::Date: {
        const QDate d = data::valueDate(value);
        return d.isValid() ? d.toString(kDateForm) : data::valueText(value);
    }
    case FieldType::Timestamp: {
        const QDateTime dt = data::valueDateTime(value);
        return dt.isValid() ? dt.date().toString(kDateForm) + QLatin1Char(' ') + dt.time().toString(kTimeForm)
                            : data::valueText(value);
    }
    case FieldType::Logical: return data::valueBool(value, false) ? QStringLiteral("True") : QStringLiteral("False");
    default: return data::valueText(value);
    }
}

// Turns typed text into a value for the engine. Alpha and Memo keep the text untrimmed; every
// other type is trimmed, and empty text becomes a null value.
QVariant fieldValueFromText(FieldType type, const QString& text)
{
    const QString t = text.trimmed();
    switch (type) {
    case FieldType::Date:
        // The engine's reading takes mm/dd/yyyy and ISO dates.
        return t.isEmpty() ? QVariant() : QVariant(t);
    case FieldType::Timestamp: {
        if (t.isEmpty())
            return {};
        // The forms are tried in turn: with seconds and AM/PM, 24-hour with seconds, AM/PM without
        // seconds, then 24-hour without seconds. A time typed as 3:05 PM fails the first two and
        // matches the third.
        for (const QString& form : {kDateForm + QLatin1Char(' ') + kTimeForm, kDateForm + QStringLiteral(" h:mm:ss"),
                                    kDateForm + QStringLiteral(" h:mm AP"), kDateForm + QStringLiteral(" h:mm")}) {
            const QDateTime dt = QDateTime::fromString(t, form);
            if (dt.isValid())
                return dt;
        }
        // When no form matches, the trimmed text is passed on for the engine to read or reject.
        return t;
    }
    case FieldType::Alpha:
    case FieldType::Memo: return text;
    default: return t.isEmpty() ? QVariant() : QVariant(t);
    }
}

// Only an open, writable Table takes values. A browsed row is put into edit first, but an empty
// table in browse has no row to edit, so false is returned. Engine errors are shown to the user
// and also give false.
bool storeFieldValue(DataSet* dataSet, const QString& field, const QVariant& value)
{
    auto* table = qobject_cast<Table*>(dataSet);
    if (!table || !table->active() || table->readOnly())
        return false;
    const bool editing = isEditing(*table);
    if (!editing && table->isEmpty())
        return false;
    try {
        if (!editing && !table->edit())
            return false;  // a BeforeEdit hook refused
        table->setFieldValue(field, value);
        return true;
    } catch (const data::EngineError& e) {
        showError(e.message());
        return false;
    }
}

// Returns 0 for "no limit"; only Alpha fields have a limit, and a negative width is clamped to 0.
int fieldTextLimit(const DataSet* dataSet, const QString& field)
{
    const auto* table = qobject_cast<const Table*>(dataSet);
    if (!table || !table->active() || field.isEmpty() || !table->hasField(field)
        || table->fieldType(field) != FieldType::Alpha)
        return 0;
    return std::max(table->fieldWidth(field), 0);
}

void LimitToField(QLineEdit* box, const DataSet& dataSet, const QString& field)
{
    const int limit = fieldTextLimit(&dataSet, field);
    // 32767 is QLineEdit's default maximum length, so a field without a limit gets the default
    // back.
    box->setMaxLength(limit > 0 ? limit : 32767);
}

// --- QuietWalk ---

QuietWalk::QuietWalk(DataSet& dataSet)
    : m_dataSet(dataSet)
    , m_blocker(&dataSet)
    , m_bof(dataSet.bof())
    , m_eof(dataSet.eof())
{
    // A Table is restored by bookmark and a Query by record number; any other kind of data set
    // keeps neither.
    if (auto* table = qobject_cast<Table*>(&dataSet))
        m_bookmark = table->bookmark();
    else if (auto* query = qobject_cast<data::Query*>(&dataSet))
        m_recNo = query->recNo();
}

QuietWalk::~QuietWalk()
{
    // Errors while restoring are only logged, because an exception must not leave a destructor.
    try {
        restore();
    } catch (const data::EngineError& e) {
        qWarning().noquote() << e.message();
    }
}

void QuietWalk::restore()
{
    // A closed data set, or one holding an unsaved row, is left where it is; moving the cursor
    // would disturb the row being edited.
    if (!m_dataSet.active() || isEditing(m_dataSet))
        return;
    if (auto* table = qobject_cast<Table*>(&m_dataSet)) {
        // A missing or stale bookmark falls back to the first row.
        if (m_bookmark < 0 || !table->gotoBookmark(m_bookmark))
            table->first();
    } else {
        // Steps forward from the first row the saved number of times; a saved 3, for example,
        // means three next() calls.
        m_dataSet.first();
        for (int i = 0; i < m_recNo; ++i)
            m_dataSet.next();
    }
    // Stepping off the ends again sets the flags without moving.
    if (m_eof)
        m_dataSet.next();
    // Stepping back from the first row sets BOF again without moving.
    if (m_bof)
        m_dataSet.prior();
}

// --- FieldDataLink ---

FieldDataLink::FieldDataLink(QObject* parent)
    : QObject(parent)
{
}

// Old connections are dropped before the new ones are made, so a rebind never reloads twice. The
// queued reload on destroyed runs once the source's destruction has finished.
void FieldDataLink::setDataSource(DataSource* source)
{
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections << connect(source, &DataSource::recordChanged, this, &FieldDataLink::reload);
        m_connections << connect(source, &DataSource::fieldChanged, this, &FieldDataLink::fieldChanged);
        m_connections << connect(source, &QObject::destroyed, this, &FieldDataLink::reload, Qt::QueuedConnection);
    }
    // The reload also fires for a null source, so the control clears.
    emit reload();
}

void FieldDataLink::setFieldName(const QString& name)
{
    m_field = name;
    emit reload();
}

DataSet* FieldDataLink::dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

Table* FieldDataLink::table() const { return qobject_cast<Table*>(dataSet()); }

// A value exists only for an open data set that has the bound field and either holds an unsaved
// row or is not empty. A row being inserted into an empty table therefore counts.
bool FieldDataLink::hasValue() const
{
    const DataSet* ds = dataSet();
    if (!ds || !ds->active() || m_field.isEmpty() || !ds->hasField(m_field))
        return false;
    return isEditing(*ds) || !ds->isEmpty();
}

QVariant FieldDataLink::value() const { return hasValue() ? readField(*dataSet(), m_field) : QVariant(); }

// An unbound link reports Memo, which fieldDisplayText shows as the plain value text.
FieldType FieldDataLink::fieldType() const
{
    const DataSet* ds = dataSet();
    if (!ds || !ds->active() || m_field.isEmpty() || !ds->hasField(m_field))
        return FieldType::Memo;
    return ds->fieldType(m_field);
}

// Writable means a Table that is not read-only, with a current value, where the field is neither a
// lookup field nor AutoInc.
bool FieldDataLink::canModify() const
{
    const Table* t = table();
    return t && hasValue() && !t->readOnly() && !t->isLookupField(m_field)
           && t->fieldType(m_field) != FieldType::AutoInc;
}

bool FieldDataLink::write(const QVariant& value)
{
    if (!canModify())
        return false;
    // While the link writes, the fieldChanged echo of its own write is ignored, so the control is
    // not reloaded under the user's typing. std::exchange restores the earlier flag for nested
    // writes.
    const bool wasWriting = std::exchange(m_writing, true);
    const bool stored = storeFieldValue(dataSet(), m_field, value);
    m_writing = wasWriting;
    return stored;
}

void FieldDataLink::fieldChanged(const QString& name)
{
    // Field names are compared without regard to case.
    if (!m_writing && name.compare(m_field, Qt::CaseInsensitive) == 0)
        emit reload();
}

// --- DBEdit ---

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(&m_link, &FieldDataLink::reload, this, &DBEdit::loadValue);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::userEdited);
}

void DBEdit::setDataSource(DataSource* source) { m_link.setDataSource(source); }

void DBEdit::setDataField(const QString& field) { m_link.setFieldName(field); }

void DBEdit::setEditMask(const QString& editMask)
{
    m_mask = TranslateEditMask(editMask);
    loadValue();
}

void DBEdit::loadValue()
{
    // The length limit is worked out on every load, because the bound field can change between
    // loads.
    const int limit = fieldTextLimit(m_link.dataSet(), m_link.fieldName());
    setMaxLength(limit > 0 ? limit : 32767);
    const QString text = fieldDisplayText(m_link.fieldType(), m_link.value());
    if (m_mask.isEmpty()) {
        setText(text);
        return;
    }
    // The mask goes on before the text, so Qt fits the text into the mask.
    setInputMask(m_mask.qtInputMask());
    setText(text);
    // The mask would rearrange a value it does not fit: shown as stored.
    if (!text.isEmpty() && MaskedValue(m_mask, displayText()) != text) {
        setInputMask(QString());
        setText(text);
    }
}

void DBEdit::userEdited(const QString& text)
{
    // textEdited fires only for user typing and never for setText, so loading a value never writes
    // it back.
    if (!m_link.isBound())
        return;
    QVariant value;
    if (masked()) {
        // Nothing incomplete reaches the row: the window refuses it on saving.
        if (!fillsMask())
            return;
        const QString typed = MaskedValue(m_mask, displayText());
        // A null result leaves the value invalid, and that is what gets written.
        if (!typed.isNull())
            value = typed;
    } else {
        value = fieldValueFromText(m_link.fieldType(), text);
    }
    // A refused write puts the stored value back in the box.
    if (!m_link.write(value))
        loadValue();
}

// Only the first DBEdit found with an incomplete mask is reported, and false is returned at once.
bool ConfirmMasksFilled(QWidget* window)
{
    for (DBEdit* box : window->findChildren<DBEdit*>()) {
        if (box->fillsMask())
            continue;
        // Bring the box's tab page forward, from the outermost tab in.
        QList<std::pair<QTabWidget*, QWidget*>> pages;
        // A tab page's parent is the QTabWidget's stack, whose parent is the QTabWidget.
        // Prepending puts the outer tab first: a box on page B of a tab inside page A of an outer
        // tab gives (outer, A), then (inner, B).
        for (QWidget* w = box; w && w != window; w = w->parentWidget())
            if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
                if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                    pages.prepend({tabs, w});
        for (const auto& [tabs, page] : pages)
            tabs->setCurrentWidget(page);
        box->setFocus();
        showError(FormatMessage(QStringLiteral("Invalid Input Value: %s% Is Not Complete. Please Enter Every "
                                               "Required Character, Or Clear It."),
                                box->displayText()));
        return false;
    }
    return true;
}

// --- DBMemo ---

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    connect(&m_link, &FieldDataLink::reload, this, &DBMemo::loadValue);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::userEdited);
}

void DBMemo::setDataSource(DataSource* source) { m_link.setDataSource(source); }

void DBMemo::setDataField(const QString& field) { m_link.setFieldName(field); }

void DBMemo::loadValue()
{
    // setPlainText emits textChanged; the flag keeps that load from being written back, and
    // std::exchange keeps it right when loads nest.
    const bool was = std::exchange(m_loading, true);
    setPlainText(data::valueText(m_link.value()));
    m_loading = was;
}

void DBMemo::userEdited()
{
    if (m_loading || !m_link.isBound())
        return;
    // Every change writes the whole text to the field.
    if (!m_link.write(toPlainText()))
        loadValue();
}

// --- DBCheckBox ---

DBCheckBox::DBCheckBox(QWidget* parent)
    : DBCheckBox(QString(), parent)
{
}

DBCheckBox::DBCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    connect(&m_link, &FieldDataLink::reload, this, &DBCheckBox::loadValue);
    // clicked fires only for user clicks and never for setChecked, so loading does not write back.
    connect(this, &QCheckBox::clicked, this, &DBCheckBox::userClicked);
}

void DBCheckBox::setDataSource(DataSource* source) { m_link.setDataSource(source); }

void DBCheckBox::setDataField(const QString& field) { m_link.setFieldName(field); }

void DBCheckBox::loadValue() { setChecked(data::valueBool(m_link.value(), false)); }

void DBCheckBox::userClicked(bool checked)
{
    if (m_link.isBound() && !m_link.write(checked))
        loadValue();
}

// --- DBRadioGroup ---

DBRadioGroup::DBRadioGroup(QWidget* parent)
    : QGroupBox(parent)
    , m_group(new QButtonGroup(this))
{
    // The layout becomes this group box's own layout, and setItems adds the buttons to it through
    // layout().
    new QVBoxLayout(this);
    connect(&m_link, &FieldDataLink::reload, this, &DBRadioGroup::loadValue);
    connect(m_group, &QButtonGroup::idClicked, this, &DBRadioGroup::userClicked);
}

void DBRadioGroup::setDataSource(DataSource* source) { m_link.setDataSource(source); }

void DBRadioGroup::setDataField(const QString& field) { m_link.setFieldName(field); }

// Each button's id in the group is its index. A caption without a matching value uses the caption
// itself: captions Yes, No with values [1] give the values 1 and "No".
void DBRadioGroup::setItems(const QStringList& captions, const QVariantList& values)
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_values.clear();
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], this);
        layout()->addWidget(b);
        m_group->addButton(b, i);
        m_buttons << b;
        m_values << (i < values.size() ? values[i] : QVariant(captions[i]));
    }
    // The new buttons take on the current read-only state.
    setReadOnly(m_readOnly);
    loadValue();
}

int DBRadioGroup::itemCount() const { return static_cast<int>(m_buttons.size()); }

QRadioButton* DBRadioGroup::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

int DBRadioGroup::itemIndex() const { return m_group->checkedId(); }

void DBRadioGroup::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    for (QRadioButton* b : std::as_const(m_buttons)) {
        // Read-only leaves the buttons enabled, so they keep their normal look, but mouse clicks
        // pass through them and keyboard focus cannot reach them.
        b->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
        b->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    }
}

void DBRadioGroup::loadValue()
{
    if (!m_link.isBound())
        return;
    const QVariant v = m_link.value();
    int found = -1;
    // When values repeat, the first matching button is checked.
    for (int i = 0; i < m_values.size() && found < 0; ++i)
        if (sameKey(m_values[i], v))
            found = i;
    if (found >= 0) {
        m_buttons[found]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; let go of it for a moment.
    m_group->setExclusive(false);
    for (QRadioButton* b : std::as_const(m_buttons))
        b->setChecked(false);
    m_group->setExclusive(true);
}

void DBRadioGroup::userClicked(int index)
{
    // A click while read-only, an index out of range, or a refused write restores the button for
    // the stored value. An unbound group keeps the click.
    if (m_readOnly || index < 0 || index >= m_values.size() || (m_link.isBound() && !m_link.write(m_values[index])))
        loadValue();
}

// --- DBLookupComboBox ---

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // Not editable, so only items from the list can be chosen.
    setEditable(false);
    connect(&m_link, &FieldDataLink::reload, this, &DBLookupComboBox::loadValue);
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::userChose);
}

void DBLookupComboBox::setDataSource(DataSource* source) { m_link.setDataSource(source); }

void DBLookupComboBox::setDataField(const QString& field) { m_link.setFieldName(field); }

void DBLookupComboBox::setListSource(DataSource* source)
{
    disconnect(m_listConnection);
    m_listSource = source;
    if (source)
        m_listConnection = connect(source, &DataSource::dataChanged, this, &DBLookupComboBox::rebuildList);
    rebuildList();
}

void DBLookupComboBox::setKeyField(const QString& field)
{
    m_keyField = field;
    rebuildList();
}

void DBLookupComboBox::setListField(const QString& field)
{
    m_listField = field;
    rebuildList();
}

void DBLookupComboBox::rebuildList()
{
    DataSet* list = m_listSource ? m_listSource->dataSet() : nullptr;
    // Walking a list that is being edited would post the edit; keep the
    // items until the list is browsed again.
    if (list && isEditing(*list))
        return;
    // Remembered before clearing, so an unbound box can select the same key again afterwards.
    const QVariant shownKey = keyValue();
    // Signals are held back while the box is cleared and refilled, so the rebuild announces no
    // selection changes.
    const QSignalBlocker quiet(this);
    clear();
    // The list field may name several fields separated by semicolons, and their texts are joined
    // with " - ": Code;Name shows, for example, "A1 - North".
    const QStringList shown = m_listField.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The list, the key field and every shown field must be present; otherwise the box stays
    // empty.
    if (list && list->active() && !m_keyField.isEmpty() && !shown.isEmpty() && list->hasField(m_keyField)
        && std::all_of(shown.begin(), shown.end(), [list](const QString& f) { return list->hasField(f); })) {
        try {
            QuietWalk walk(*list);
            list->first();
            // next() on the last row sets EOF and stays there.
            for (bool more = !list->isEmpty(); more; more = !list->eof()) {
                QStringList texts;
                for (const QString& f : shown)
                    texts << data::valueText(list->fieldValue(f));
                // Each item carries the row's key value as its data; selectKey and userChose work
                // from that data.
                addItem(texts.join(QStringLiteral(" - ")), list->fieldValue(m_keyField));
                list->next();
            }
        } catch (const data::EngineError& e) {
            qWarning().noquote() << e.message();
        }
    }
    if (m_link.isBound())
        loadValue();
    else
        selectKey(shownKey);
}

// No current item gives an invalid key.
QVariant DBLookupComboBox::keyValue() const { return currentIndex() >= 0 ? currentData() : QVariant(); }

// A bound box follows its field, so setting the key by hand is ignored.
void DBLookupComboBox::setKeyValue(const QVariant& key)
{
    if (!m_link.isBound())
        selectKey(key);
}

void DBLookupComboBox::loadValue()
{
    if (m_link.isBound())
        selectKey(m_link.value());
}

// A key not found gives index -1, leaving the box blank. Signals are blocked, so no change is
// announced.
void DBLookupComboBox::selectKey(const QVariant& key)
{
    int found = -1;
    for (int i = 0; i < count() && found < 0; ++i)
        if (sameKey(itemData(i), key))
            found = i;
    const QSignalBlocker quiet(this);
    setCurrentIndex(found);
}

void DBLookupComboBox::userChose(int index)
{
    if (!m_link.isBound())
        return;
    // A refused write, or any choice while read-only, puts back the item for the stored key.
    if (m_readOnly || index < 0 || !m_link.write(itemData(index)))
        loadValue();
}

void DBLookupComboBox::setReadOnly(bool readOnly) { m_readOnly = readOnly; }

// A read-only box opens no list, and the key and wheel handlers below do not act on it.
void DBLookupComboBox::showPopup()
{
    if (!m_readOnly)
        QComboBox::showPopup();
}

void DBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    if (m_readOnly) {
        // Ignored events pass on to the parent widget; a wheel turn then scrolls the parent
        // instead of changing the item.
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DBLookupComboBox::wheelEvent(QWheelEvent* event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

// --- DataGridModel ---

DataGridModel::DataGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// The grid works only with a Table; any other data set shows no rows.
Table* DataGridModel::table() const { return m_source ? qobject_cast<Table*>(m_source->dataSet()) : nullptr; }

void DataGridModel::setDataSource(DataSource* source)
{
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections << connect(source, &DataSource::dataChanged, this, &DataGridModel::resetRows);
        m_connections << connect(source, &DataSource::recordChanged, this, &DataGridModel::recordMoved);
        m_connections << connect(source, &DataSource::stateChanged, this, &DataGridModel::recordMoved);
        m_connections << connect(source, &DataSource::fieldChanged, this, &DataGridModel::fieldChanged);
    }
    resetRows();
}

// The cache holds one value per column, so changing the columns empties it and rows are read again
// when the view asks.
void DataGridModel::setColumns(const QList<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_rows.clear();
    m_atEnd = false;
    endResetModel();
}

// After a reset the view calls canFetchMore and fetchMore to read the rows again, one block at a
// time.
void DataGridModel::resetRows()
{
    beginResetModel();
    m_rows.clear();
    m_atEnd = false;
    endResetModel();
}

int DataGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DataGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

FieldType DataGridModel::columnType(int column) const
{
    const Table* t = table();
    const QString& name = m_columns[column].fieldName;
    // Without an open table that has the field, Memo is assumed and the value is shown as plain
    // text.
    return t && t->active() && t->hasField(name) ? t->fieldType(name) : FieldType::Memo;
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Cached values are shown, except on the row the table is editing, where the live field values
    // appear so typing shows before the row is posted.
    const CachedRow& row = m_rows[static_cast<size_t>(index.row())];
    QVariant value = row.values[static_cast<size_t>(index.column())];
    const Table* t = table();
    if (t && t->state() == DataSet::State::Edit && t->bookmark() == row.bookmark
        && t->hasField(m_columns[index.column()].fieldName))
        value = readField(*t, m_columns[index.column()].fieldName);
    // EditRole gets the display text too, so an editor starts with formatted text that
    // fieldValueFromText then reads back.
    return fieldDisplayText(columnType(index.column()), value);
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size()) {
        const GridColumn& c = m_columns[section];
        return c.title.isEmpty() ? c.fieldName : c.title;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const Table* t = table();
    // A read-only grid, or a closed or read-only table, gives no cell that can be edited.
    if (!index.isValid() || m_readOnly || !t || !t->active() || t->readOnly())
        return f;
    const QString& name = m_columns[index.column()].fieldName;
    if (t->hasField(name) && !t->isLookupField(name) && t->fieldType(name) != FieldType::AutoInc)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Table* t = table();
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !t)
        return false;
    // The table is first moved to the row's bookmark. A row outside the cache gets -1, and the
    // move then fails.
    const data::Table::Bookmark bm = bookmarkAt(index.row());
    try {
        if (t->bookmark() != bm && !t->gotoBookmark(bm))
            return false;
    } catch (const data::EngineError& e) {
        showError(e.message());
        return false;
    }
    const int column = index.column();
    // The editor's value is turned into text and read as the column's type before it is stored.
    return storeFieldValue(t, m_columns[column].fieldName, fieldValueFromText(columnType(column), value.toString()));
}

bool DataGridModel::canFetchMore(const QModelIndex& parent) const
{
    // Reading more rows moves the cursor, so it is done only while the table browses; a disabled
    // source stops reading.
    if (parent.isValid() || m_atEnd || !m_source || !m_source->enabled())
        return false;
    const Table* t = table();
    return t && t->active() && t->state() == DataSet::State::Browse;
}

void DataGridModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // canFetchMore has already checked that the table exists.
    Table& t = *table();
    std::vector<CachedRow> fetched;
    bool atEnd = false;
    try {
        // The walk puts the cursor back once the block has been read.
        QuietWalk walk(t);
        if (m_rows.empty()) {
            t.first();
            atEnd = t.isEmpty();
        } else if (!t.gotoBookmark(m_rows.back().bookmark)) {
            atEnd = true;  // the last row read is gone; a refresh reads the table again
        } else {
            t.next();
            atEnd = t.eof();
        }
        // A call reads at most m_blockSize rows. With a block size of 50 and 120 rows, three calls
        // read 50, 50 and 20, and the last one reaches the end.
        while (!atEnd && static_cast<int>(fetched.size()) < m_blockSize) {
            CachedRow row;
            row.bookmark = t.bookmark();
            for (const GridColumn& c : std::as_const(m_columns))
                row.values.push_back(t.hasField(c.fieldName) ? t.fieldValue(c.fieldName) : QVariant());
            fetched.push_back(std::move(row));
            t.next();
            atEnd = t.eof();
        }
    } catch (const data::EngineError& e) {
        qWarning().noquote() << e.message();
        // An error ends the reading for good; rows read before it are still added.
        atEnd = true;
    }
    m_atEnd = atEnd;
    if (fetched.empty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(fetched.size()) - 1);
    for (CachedRow& r : fetched)
        m_rows.push_back(std::move(r));
    endInsertRows();
}

// Returns -1 for a row outside the cache.
data::Table::Bookmark DataGridModel::bookmarkAt(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[static_cast<size_t>(row)].bookmark : -1;
}

int DataGridModel::cachedRowOf(data::Table::Bookmark bookmark) const
{
    if (bookmark < 0)
        return -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].bookmark == bookmark)
            return static_cast<int>(i);
    return -1;
}

// Reads further blocks until the bookmark turns up or the table ends. A row far down can mean
// reading most of the table.
int DataGridModel::rowOf(data::Table::Bookmark bookmark)
{
    int row = cachedRowOf(bookmark);
    while (row < 0 && bookmark >= 0 && canFetchMore(QModelIndex())) {
        const int before = rowCount();
        fetchMore(QModelIndex());
        for (int i = before; i < rowCount() && row < 0; ++i)
            if (m_rows[static_cast<size_t>(i)].bookmark == bookmark)
                row = i;
    }
    return row;
}

int DataGridModel::currentRow()
{
    // A row being inserted is not among the grid's rows until it is posted.
    const Table* t = table();
    return t && t->active() && t->state() != DataSet::State::Insert ? rowOf(t->bookmark()) : -1;
}

// Repaints the table's current row, whose cells may now show live edit values, and tells the grid
// which row to follow.
void DataGridModel::recordMoved()
{
    const int row = currentRow();
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit currentRowChanged(row);
}

void DataGridModel::fieldChanged(const QString&)
{
    const Table* t = table();
    // Only the row in Edit repaints; a row being inserted has no place in the grid.
    const int row = t && t->state() == DataSet::State::Edit ? cachedRowOf(t->bookmark()) : -1;
    if (row < 0)
        return;
    // A lookup column may follow the changed key, so the whole row is told.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// --- DBGrid ---

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DataGridModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The model reports the table's current row, and the view follows it.
    connect(m_model, &DataGridModel::currentRowChanged, this, &DBGrid::followTable);
}

void DBGrid::setDataSource(DataSource* source)
{
    m_model->setDataSource(source);
    followTable(m_model->currentRow());
}

void DBGrid::setColumns(const QList<GridColumn>& columns)
{
    m_model->setColumns(columns);
    followTable(m_model->currentRow());
}

void DBGrid::setReadOnly(bool readOnly)
{
    m_model->setReadOnly(readOnly);
    // A read-only grid opens no editors; otherwise a double-click, the edit key or any typed key
    // starts editing.
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
}

void DBGrid::followTable(int row)
{
    // While set, currentChanged does not move the table back to the row the view is moving to.
    const bool was = std::exchange(m_following, true);
    if (row < 0) {
        selectionModel()->clear();
    } else {
        // Keeps the current column, or the first column when there is none.
        const int column = std::max(currentIndex().column(), 0);
        setCurrentIndex(m_model->index(row, column));
        scrollTo(currentIndex());
    }
    m_following = was;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    Table* t = m_model->table();
    // Moving to another column of the same row does not move the table.
    if (m_following || !t || !current.isValid() || current.row() == previous.row())
        return;
    const data::Table::Bookmark bm = m_model->bookmarkAt(current.row());
    bool moved = false;
    try {
        // When the move fails or throws, the view goes back to the table's current row.
        moved = t->bookmark() == bm || t->gotoBookmark(bm);
    } catch (const data::EngineError& e) {
        showError(e.message());
    }
    if (!moved)
        followTable(m_model->currentRow());
}

}  // namespace kv::common
