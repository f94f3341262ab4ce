/*
 * Connects a grid widget to a data set: columns name fields, a source model and a grid model built
 * on it supply the rows, and the data link carries edits into the current record. A change of
 * columns is bracketed by columnsAboutToChange and columnsChanged, and ends in LayoutChanged,
 * which settles scroll bars, editor and widths. Mouse positions become grid coordinates, which
 * count the indicator column and the title row, and then column indexes and model rows. Sort
 * states and ranks live in the columns; applySort renumbers them and mirrors them in m_sortList.
 * One in-place editor serves the cells and writes to the field of the selected column, so it must
 * be committed before that column or the record changes.
 */
#include "components/grid/ostradevdbgrid.h"

#include "components/grid/columnfit.h"

#include "components/grid/ostradevdbgriddesigner.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "components/imagelist.h"
#include "platform/datasetmodel.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/screenfit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <array>

namespace {

// ssUnsorted and ssNoSorting both count as not sorted. They differ in TitlesClick, where a click
// sorts an ssUnsorted column but leaves an ssNoSorting one alone.
bool isSorted(TOstraDevSorting s)
{
    return s == ssAscending || s == ssDescending;
}

// Empty parts stay in the result, so "A;;B" gives three entries and an empty text gives one empty
// entry. Positions therefore remain stable, which matters where key names and key values are
// paired by index.
QStringList valueList(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(';')))
        out << part.trimmed();
    return out;
}

// Compares trimmed texts without regard to case, so the list "J;Ja" contains " ja ". The empty
// list is ruled out first, since valueList would turn it into one empty entry that matches an
// empty text.
bool listContains(const QString& list, const QString& text)
{
    if (list.isEmpty())
        return false;
    const QString t = text.trimmed();
    for (const QString& v : valueList(list))
        if (v.compare(t, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Picks the entry to use where several are accepted but one must be written or looked up: a check
// box with the values "J;Y;1" reads all three and stores "J".
QString firstValue(const QString& list)
{
    return valueList(list).value(0);
}

// The format a date column's editor shows and takes typed dates in: the column's display format
// or the standard one, also where the screen only shapes the shown text (OnGetText). Empty where
// the field holds no date or the screen reads the typed text itself (OnSetText); the plain editor's
// text then goes through TField::SetText, which reads a date field's text by the same rule.
QString dateEntryFormat(const TField& field)
{
    if (field.OnSetText)
        return QString();
    const auto format = [&field](const char* standard) {
        return field.DisplayFormat.isEmpty() ? QString::fromLatin1(standard) : field.DisplayFormat;
    };
    switch (field.DataType()) {
    case ftDate:
        return format("dd.MM.yyyy");
    case ftTime:
        return format("HH:mm");
    case ftDateTime:
        return format("dd.MM.yyyy HH:mm");
    default:
        return QString();
    }
}

// The lookup field a column edits through its lookup data set; null for any other column.
const TField* lookupFieldOf(const TOstraDevColumn& column)
{
    const TField* f = column.Field();
    return f && f->FieldKind() == fkLookup && f->LookupDataSet ? f : nullptr;
}

// What a lookup field offers: the result text of every row of its lookup data set as that set
// is filtered now, and into keys the key values each entry writes. Nothing scrolls.
QStringList lookupEntries(const TField& field, std::vector<QVariantList>* keys)
{
    QStringList out;
    TDataSet& ds = *field.LookupDataSet;
    // With a closed lookup set the list is empty and keys is left as it was.
    if (!ds.Active())
        return out;
    const TField* result = ds.FindField(firstValue(field.LookupResultField));
    std::vector<const TField*> keyFields;
    for (const QString& name : valueList(field.LookupKeyFields))
        keyFields.push_back(ds.FindField(name));
    // A single key field that is not found empties the whole list, because an entry with
    // incomplete keys could not be written back.
    if (!result || keyFields.empty() ||
        std::find(keyFields.begin(), keyFields.end(), nullptr) != keyFields.end())
        return out;
    const int count = ds.RecordCount();
    for (int row = 0; row < count; ++row) {
        // Text and keys are added in the same turn, so the position of an entry in the drop-down
        // list is also the position of its keys.
        out << ds.RowDisplayText(row, *result);
        if (keys) {
            QVariantList values;
            for (const TField* k : keyFields)
                values << ds.RowValue(row, *k);
            keys->push_back(values);
        }
    }
    return out;
}

// A record number in a "%[-][0][width][.precision]d" pattern; anything else gives the plain number.
QString formatNumber(const QString& pattern, int n)
{
    // Traced: "Nr. %05d" with 42 sets zero and a width of 5, the digits "42" become "00042", and
    // the result is "Nr. 00042".
    const int pos = pattern.indexOf(QLatin1Char('%'));
    if (pos < 0)
        return QString::number(n);
    int i = pos + 1;
    bool left = false;
    bool zero = false;
    // Flags may repeat and come in either order. Leading zeros are used up here, so the width read
    // next starts with its first other digit.
    while (i < pattern.size() && (pattern[i] == QLatin1Char('-') || pattern[i] == QLatin1Char('0'))) {
        left = left || pattern[i] == QLatin1Char('-');
        zero = zero || pattern[i] == QLatin1Char('0');
        ++i;
    }
    int width = 0;
    while (i < pattern.size() && pattern[i].isDigit())
        width = width * 10 + pattern[i++].digitValue();
    // -1 means that no precision was given. A precision of 0, as in "%.d", adds no digits but
    // still switches zero padding of the width off.
    int precision = -1;
    if (i < pattern.size() && pattern[i] == QLatin1Char('.')) {
        ++i;
        precision = 0;
        while (i < pattern.size() && pattern[i].isDigit())
            precision = precision * 10 + pattern[i++].digitValue();
    }
    // Without a closing d the text around the pattern is dropped as well and the bare number is
    // returned.
    if (i >= pattern.size() || (pattern[i] != QLatin1Char('d') && pattern[i] != QLatin1Char('D')))
        return QString::number(n);
    // Widened to 64 bits before taking the absolute value, because the smallest int has no
    // positive counterpart in 32 bits.
    QString digits = QString::number(qAbs(qint64(n)));
    // Precision pads the digits alone and the sign is put in front afterwards, so -7 with "%.3d"
    // gives "-007".
    if (precision > 0)
        digits = digits.rightJustified(precision, QLatin1Char('0'));
    if (n < 0)
        digits.prepend(QLatin1Char('-'));
    // Left alignment wins over the zero flag: "%-05d" with 42 gives "42" followed by three blanks.
    if (left)
        digits = digits.leftJustified(width, QLatin1Char(' '));
    else
        digits = digits.rightJustified(width, zero && precision < 0 ? QLatin1Char('0') : QLatin1Char(' '));
    return pattern.left(pos) + digits + pattern.mid(i + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Column

TOstraDevColumn::TOstraDevColumn(TOstraDevDbGridColumns* collection) : m_collection(collection) {}

// Null for a column made without a collection; the setters then change the column alone and
// nothing is laid out or painted.
TOstraDevDbGrid* TOstraDevColumn::Grid() const
{
    return m_collection ? m_collection->Grid() : nullptr;
}

int TOstraDevColumn::Index() const
{
    return m_collection ? m_collection->IndexOf(this) : -1;
}

// Common end of most setters. Pass true where a width or the presence of a column changes, so that
// scroll bars and editor follow, and false where a repaint is enough.
void TOstraDevColumn::changed(bool layout)
{
    TOstraDevDbGrid* grid = Grid();
    if (!grid)
        return;
    // A fitted grid measures its columns again: what gives way, and its title, may have changed.
    grid->m_valueNeeds.clear();
    if (layout || grid->m_fitColumns)
        grid->LayoutChanged();
    else
        grid->viewport()->update();
}

// The model has to be told before the name changes, since the column's values and the list of
// fields read by the source model both depend on it.
void TOstraDevColumn::SetFieldName(const QString& name)
{
    if (name == m_fieldName)
        return;
    TOstraDevDbGrid* grid = Grid();
    if (grid)
        grid->columnsAboutToChange();
    m_fieldName = name;
    if (grid)
        grid->columnsChanged();
}

// Looked up by name on each call and not kept, so a data set that is exchanged or reopened leaves
// no stale pointer here. The result can be null and callers have to check it.
TField* TOstraDevColumn::Field() const
{
    TOstraDevDbGrid* grid = Grid();
    TDataSet* ds = grid ? grid->DataSet() : nullptr;
    return ds && !m_fieldName.isEmpty() ? ds->FindField(m_fieldName) : nullptr;
}

// Falls back from the column's own caption to the field's display label and then to the field
// name, so a title has text even while no data set is attached.
QString TOstraDevColumn::TitleCaption() const
{
    if (!m_titleCaption.isEmpty())
        return m_titleCaption;
    if (const TField* f = Field())
        return f->DisplayLabel();
    return m_fieldName;
}

void TOstraDevColumn::SetTitleCaption(const QString& caption)
{
    m_titleCaption = caption;
    changed(false);
}

void TOstraDevColumn::SetTitleAlignment(Qt::Alignment a)
{
    // Vertical bits are dropped; only the horizontal part is stored.
    m_titleAlignment = a & Qt::AlignHorizontal_Mask;
    changed(false);
}

// Until SetAlignment is called the field type decides: integer and float fields stand on the
// right, the rest on the left.
Qt::Alignment TOstraDevColumn::Alignment() const
{
    if (m_alignmentSet)
        return m_alignment;
    if (const TField* f = Field())
        if (IsIntegerFieldType(f->DataType()) || IsFloatFieldType(f->DataType()))
            return Qt::AlignRight;
    return Qt::AlignLeft;
}

void TOstraDevColumn::SetAlignment(Qt::Alignment a)
{
    m_alignment = a & Qt::AlignHorizontal_Mask;
    // From here on the field type no longer matters, until RestoreDefaults clears the flag.
    m_alignmentSet = true;
    changed(false);
}

void TOstraDevColumn::SetVisible(bool on)
{
    if (on == m_visible)
        return;
    m_visible = on;
    changed(true);
}

void TOstraDevColumn::SetWidth(int width)
{
    width = std::max(0, width);
    // The stored width is what the column returns to when automatic width ends, and what
    // fitColumns takes as the preferred width. Under automatic width the current width is only
    // momentary and must not replace it.
    if (!m_autoWidth)
        m_storedWidth = width;
    if (width == m_width)
        return;
    m_width = width;
    // While AutoWidthColumn is distributing widths no further layout is started; it sets the
    // scroll bars itself when it is done.
    TOstraDevDbGrid* grid = Grid();
    if (grid && !grid->m_autoWiding)
        grid->LayoutChanged();
}

// A column in one of the two index styles stays read-only whatever is passed, as it shows a record
// number and not a value to be edited.
void TOstraDevColumn::SetReadOnly(bool on)
{
    m_readOnly = on || m_drawStyle == cdsIndex || m_drawStyle == cdsIndexFixed;
}

void TOstraDevColumn::SetDrawStyle(TOstraColumnDrawStyle style)
{
    if (style == m_drawStyle)
        return;
    m_drawStyle = style;
    // The style is already stored at this point, so CanBeSorted answers false and SetSortState
    // takes the column out of the sort order. The read-only flag set here stays on after a later
    // change to another style.
    if (style == cdsIndex || style == cdsIndexFixed) {
        SetSortState(ssNoSorting);
        m_readOnly = true;
    }
    changed(true);
}

// A list identical to the unchecked one is refused, since no value could then be told apart and
// CheckBoxStateOf would answer grayed. Two different lists may still share a value; that value
// shows as grayed.
void TOstraDevColumn::SetValueChecked(const QString& value)
{
    if (value == m_valueUnchecked)
        return;
    m_valueChecked = value;
    changed(false);
}

// Refuses a list identical to the checked one, as SetValueChecked does in reverse. To exchange the
// two lists, one of them has to be set to a third text first.
void TOstraDevColumn::SetValueUnchecked(const QString& value)
{
    if (value == m_valueChecked)
        return;
    m_valueUnchecked = value;
    changed(false);
}

void TOstraDevColumn::SetImageList(TImageList* list)
{
    if (list == m_imageList)
        return;
    m_imageList = list;
    // The grid wants to know when the list is destroyed, because columns hold a plain pointer to
    // it. The unique connection keeps a list shared by several columns from being connected to the
    // same grid twice.
    if (TOstraDevDbGrid* grid = Grid(); grid && list)
        QObject::connect(list, &QObject::destroyed, grid, &TOstraDevDbGrid::imageListDestroyed,
                         Qt::UniqueConnection);
    changed(true);
}

void TOstraDevColumn::SetTextEllipsis(bool on)
{
    m_textEllipsis = on;
    changed(false);
}

// Switching automatic width on takes it away from the other columns of the collection, which go
// back to their stored widths, so that one column receives the free room.
void TOstraDevColumn::SetAutoWidth(bool on)
{
    if (on == m_autoWidth)
        return;
    if (on) {
        if (m_collection)
            for (int i = 0; i < m_collection->Count(); ++i) {
                TOstraDevColumn* other = m_collection->Items(i);
                if (other != this && other->m_autoWidth) {
                    other->m_autoWidth = false;
                    other->m_width = other->m_storedWidth;
                }
            }
        // The present width is remembered before AutoWidthColumn changes it, as this is the width
        // that switching off brings back.
        m_storedWidth = m_width;
        m_autoWidth = true;
        if (TOstraDevDbGrid* grid = Grid())
            grid->AutoWidthColumn();
    } else {
        m_autoWidth = false;
        m_width = m_storedWidth;
        changed(true);
    }
}

// Keeps the rank and the sorting of other columns. A column that was not sorted has rank -1 and
// joins as the last key. Without a grid, applySort works on the column and its collection alone.
void TOstraDevColumn::SetSortState(TOstraDevSorting state)
{
    if (TOstraDevDbGrid* grid = Grid())
        grid->SetColumnSort(this, state, m_sortIndex, true);
    else
        TOstraDevDbGrid::applySort(this, state, m_sortIndex, true);
}

// A negative index given to a sorted column ends its sorting; any other index moves it among the
// sorted columns.
void TOstraDevColumn::SetSortIndex(int index)
{
    if (TOstraDevDbGrid* grid = Grid())
        grid->SetColumnSort(this, m_sortState, index, true);
    else
        TOstraDevDbGrid::applySort(this, m_sortState, index, true);
}

// A column whose field is not found counts as sortable, so a sort order set up before the data set
// is attached survives applySort. Once there is a field, it must be of kind fkData.
bool TOstraDevColumn::CanBeSorted() const
{
    if (m_drawStyle == cdsIndex || m_drawStyle == cdsIndexFixed)
        return false;
    const TField* f = Field();
    return !f || f->FieldKind() == fkData;
}

// Grayed stands for undecided: no field, a null value, or a text found in both lists or in
// neither. With "J;Y" as checked and "N" as unchecked values, "y" gives checked and "X" gives
// grayed. Boolean fields do not use the lists.
TCheckBoxState TOstraDevColumn::CheckBoxStateOf(const QVariant& value, const TField* field) const
{
    if (!field || !value.isValid() || value.isNull())
        return cbGrayed;
    if (field->DataType() == ftBoolean)
        return value.toBool() ? cbChecked : cbUnchecked;
    const QString text = field->TextOf(value);
    const bool checked = listContains(m_valueChecked, text);
    const bool unchecked = listContains(m_valueUnchecked, text);
    if (checked == unchecked)
        return cbGrayed;
    return checked ? cbChecked : cbUnchecked;
}

// Reads the current record, whereas CheckBoxStateOf judges a value the caller hands in, such as
// that of another row.
TCheckBoxState TOstraDevColumn::CheckBoxState() const
{
    const TField* f = Field();
    if (!f || !f->DataSet()->Active())
        return cbGrayed;
    return CheckBoxStateOf(f->Value(), f);
}

// Writes to the current record of the data set. Edit() stands last in the condition, so a refusal
// for another reason does not open the record for editing.
void TOstraDevColumn::SetCheckBoxState(TCheckBoxState state)
{
    TOstraDevDbGrid* grid = Grid();
    TField* f = Field();
    if (!grid || !f)
        return;
    // Asking whether the cell may be modified puts the dataset into edit state.
    if (grid->ReadOnly() || m_readOnly || f->ReadOnly || !(grid->Options() & dgEditing) || !grid->m_link ||
        !grid->m_link->Edit())
        return;
    const bool isBool = f->DataType() == ftBoolean;
    auto writeUnchecked = [&] {
        if (isBool)
            f->SetAsBoolean(false);
        else
            f->SetAsString(firstValue(m_valueUnchecked));
    };
    switch (state) {
    case cbChecked:
        if (isBool)
            f->SetAsBoolean(true);
        else
            f->SetAsString(firstValue(m_valueChecked));
        break;
    case cbUnchecked:
        writeUnchecked();
        break;
    case cbGrayed:
        // A required field may not become null, so grayed is stored as the unchecked value there.
        if (f->Required)
            writeUnchecked();
        else
            f->Clear();
        break;
    }
}

// Checked and grayed both go to unchecked, so an undecided cell needs two toggles to become
// checked.
void TOstraDevColumn::CheckBoxToggle()
{
    SetCheckBoxState(CheckBoxState() == cbUnchecked ? cbChecked : cbUnchecked);
}

// A designer can switch the style off for the whole grid; the cell then counts as an ordinary one
// and CanEditShow may open the text editor on it. IsRowIndex and IsListImage follow the same rule
// with their own options.
bool TOstraDevColumn::IsCheckBox() const
{
    if (m_drawStyle != cdsCheckBox)
        return false;
    const TOstraDevDbGrid* grid = Grid();
    return !grid || !grid->Designer() || (grid->Designer()->Options() & doShowCheckBoxes);
}

// Answers for the look only. Sorting and the read-only rule go by the draw style itself, so they
// hold even where the designer hides the numbers.
bool TOstraDevColumn::IsRowIndex() const
{
    if (m_drawStyle != cdsIndex && m_drawStyle != cdsIndexFixed)
        return false;
    const TOstraDevDbGrid* grid = Grid();
    return !grid || !grid->Designer() || (grid->Designer()->Options() & doShowIndices);
}

bool TOstraDevColumn::IsListImage() const
{
    if (m_drawStyle != cdsListImage)
        return false;
    const TOstraDevDbGrid* grid = Grid();
    return !grid || !grid->Designer() || (grid->Designer()->Options() & doShowBitmaps);
}

bool TOstraDevColumn::GetImageIndex(int& AIndex) const
{
    const TField* f = Field();
    if (!f || !f->DataSet()->Active())
        return false;
    return ImageIndexOf(f->DisplayText(), AIndex);
}

// With a pick list the image number is the position of the text in it, compared exactly. Without
// one the text is the number, counted from 0, so "3" means the fourth image. When the result is
// false, AIndex is left untouched.
bool TOstraDevColumn::ImageIndexOf(const QString& displayText, int& AIndex) const
{
    if (!m_imageList || !Field())
        return false;
    int index = -1;
    if (!PickList.isEmpty()) {
        index = int(PickList.indexOf(displayText));
    } else {
        bool ok = false;
        index = displayText.trimmed().toInt(&ok);
        // A failed toInt returns 0, which would otherwise pass for the first image.
        if (!ok)
            index = -1;
    }
    if (index < 0 || index >= m_imageList->Count())
        return false;
    AIndex = index;
    return true;
}

// A lookup column has a drop-down even while its lookup set is closed and offers nothing; a pick
// list counts only when it has entries.
bool TOstraDevColumn::HasDropDown() const
{
    return lookupFieldOf(*this) || !PickList.isEmpty();
}

// The lookup field goes before the pick list. Its entries are read anew on each call, so they
// follow the filter of the lookup set.
QStringList TOstraDevColumn::DropDownItems() const
{
    if (const TField* lookup = lookupFieldOf(*this))
        return lookupEntries(*lookup, nullptr);
    return PickList;
}

QString TOstraDevColumn::FormatIndex(int recNo) const
{
    return IndexFormat.isEmpty() ? QString::number(recNo) : formatNumber(IndexFormat, recNo);
}

// The column stays bound to its field and keeps its visibility; caption, alignment, width, style,
// check values and sorting are reset.
void TOstraDevColumn::RestoreDefaults()
{
    m_titleCaption.clear();
    m_titleAlignment = Qt::AlignLeft;
    m_alignmentSet = false;
    PickList.clear();
    m_readOnly = false;
    m_width = 64;
    m_storedWidth = 64;
    m_autoWidth = false;
    m_drawStyle = cdsDefault;
    m_valueChecked.clear();
    m_valueUnchecked.clear();
    m_textEllipsis = false;
    // Sorting is ended through the common path, not by writing the members, so that the ranks of
    // the remaining sorted columns close up.
    if (TOstraDevDbGrid* grid = Grid())
        grid->SetColumnSort(this, ssUnsorted, -1, true);
    else
        TOstraDevDbGrid::applySort(this, ssUnsorted, -1, true);
    changed(true);
}

void TOstraDevColumn::Assign(const TOstraDevColumn& source)
{
    if (&source == this)
        return;
    TOstraDevDbGrid* grid = Grid();
    // Only a different field name needs a model reset, and the reset has to begin before the first
    // member is overwritten.
    if (grid && source.m_fieldName != m_fieldName)
        grid->columnsAboutToChange();
    const bool fieldChanged = source.m_fieldName != m_fieldName;
    m_fieldName = source.m_fieldName;
    m_titleCaption = source.m_titleCaption;
    m_titleAlignment = source.m_titleAlignment;
    m_alignment = source.m_alignment;
    m_alignmentSet = source.m_alignmentSet;
    m_visible = source.m_visible;
    m_width = source.m_width;
    PickList = source.PickList;
    IndexFormat = source.IndexFormat;
    m_drawStyle = source.m_drawStyle;
    m_readOnly = source.m_readOnly || m_drawStyle == cdsIndex || m_drawStyle == cdsIndexFixed;
    m_valueChecked = source.m_valueChecked;
    m_valueUnchecked = source.m_valueUnchecked;
    Description = source.Description;
    m_textEllipsis = source.m_textEllipsis;
    m_storedWidth = source.m_storedWidth;
    m_autoWidth = source.m_autoWidth;
    m_imageList = source.m_imageList;
    // Called after all members are copied, because it ends in a layout that reads visibility,
    // widths and draw style.
    if (grid && fieldChanged)
        grid->columnsChanged();
    // State and rank are not copied like the other members: applySort has to fit the column among
    // those already sorted here. The field name and the style must be in place by now, as
    // CanBeSorted depends on them.
    if (grid)
        grid->SetColumnSort(this, source.m_sortState, source.m_sortIndex, true);
    else
        TOstraDevDbGrid::applySort(this, source.m_sortState, source.m_sortIndex, true);
    changed(true);
}

// ---------------------------------------------------------------------------------------------
// Columns

TOstraDevColumn* TOstraDevDbGridColumns::Add()
{
    if (m_grid)
        m_grid->columnsAboutToChange();
    // The first column added by hand replaces all columns generated from the data set, and from
    // then on rebuildDefaultColumns leaves the collection alone.
    if (m_state == csDefault) {
        m_items.clear();
        m_state = csCustomized;
    }
    // The collection owns its columns through unique_ptr, so the pointer returned stays valid
    // while the vector grows and moves, until the column itself is removed.
    m_items.push_back(std::make_unique<TOstraDevColumn>(this));
    TOstraDevColumn* column = m_items.back().get();
    if (m_grid)
        m_grid->columnsChanged();
    return column;
}

// An empty Title leaves the caption to the field's display label, and a Width of 0 or less leaves
// the width the new column starts with.
TOstraDevColumn* TOstraDevDbGridColumns::Add(const QString& FieldName, const QString& Title, int Width)
{
    TOstraDevColumn* column = Add();
    column->SetFieldName(FieldName);
    if (!Title.isEmpty())
        column->SetTitleCaption(Title);
    if (Width > 0)
        column->SetWidth(Width);
    return column;
}

// Copies into the existing column, so pointers to it stay valid. An index out of range is ignored.
void TOstraDevDbGridColumns::SetItem(int i, const TOstraDevColumn& column)
{
    if (i >= 0 && i < Count())
        m_items[size_t(i)]->Assign(column);
}

void TOstraDevDbGridColumns::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    if (m_grid)
        m_grid->columnsAboutToChange();
    TOstraDevColumn* column = m_items[size_t(i)].get();
    // Sorting ends while the column is still in the collection, since applySort walks the
    // collection to close the gap in the ranks of the others.
    if (isSorted(column->m_sortState))
        TOstraDevDbGrid::applySort(column, ssUnsorted, -1, true);
    m_items.erase(m_items.begin() + i);
    if (m_grid) {
        m_grid->columnsChanged();
        m_grid->rebuildSortList();
    }
}

// Returns to columns derived from the data set, not to an empty grid.
void TOstraDevDbGridColumns::Clear()
{
    if (m_grid)
        m_grid->columnsAboutToChange();
    m_items.clear();
    // Has to be set before rebuildDefaultColumns, which returns at once in any other state.
    m_state = csDefault;
    if (m_grid) {
        m_grid->rebuildDefaultColumns();
        m_grid->columnsChanged();
        m_grid->rebuildSortList();
    }
}

void TOstraDevDbGridColumns::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    // The selection is remembered by address, because after the move the same index can mean
    // another column.
    const TOstraDevColumn* selected = m_grid ? m_grid->SelectedColumn() : nullptr;
    if (m_grid)
        m_grid->columnsAboutToChange();
    // A moved default column keeps its place: the columns become the grid's own.
    m_state = csCustomized;
    auto column = std::move(m_items[size_t(from)]);
    m_items.erase(m_items.begin() + from);
    // The target index applies after the removal, so the column ends up exactly there: moving 0 to
    // 2 in A, B, C gives B, C, A.
    m_items.insert(m_items.begin() + to, std::move(column));
    if (m_grid) {
        m_grid->m_selectedIndex = IndexOf(selected);
        m_grid->columnsChanged();
    }
}

// Compares addresses; a null pointer or a column of another collection gives -1.
int TOstraDevDbGridColumns::IndexOf(const TOstraDevColumn* column) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == column)
            return int(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Grid: data link

void TOstraDevDbGrid::Link::EditingChanged()
{
    m_grid.viewport()->update();
}

void TOstraDevDbGrid::Link::RecordChanged(TField*)
{
    m_grid.viewport()->update();
}

void TOstraDevDbGrid::Link::UpdateData()
{
    // A date being typed that does not exist stops the post.
    if (!m_grid.commitEditor())
        Abort();
}

TOstraDevDbGrid::TOstraDevDbGrid(QWidget* parent)
    : QAbstractScrollArea(parent), m_columns(this), m_link(std::make_unique<Link>(*this))
{
    m_options = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                dgConfirmDelete | dgCancelOnExit;
    m_titleFont = font();
    m_canvas.Font = font();
    // The grid model is built on the source model, so the source model has to be created first.
    m_sourceModel = new TDataSetModel(nullptr, this);
    m_model = new TOstraDevDbGridModel(this, m_sourceModel);
    // The grid model is reset along with its source: sourceAboutToReset opens the change and
    // sourceReset closes it once the columns match the new fields.
    connect(m_sourceModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { sourceAboutToReset(); });
    connect(m_sourceModel, &QAbstractItemModel::modelReset, this, [this] { sourceReset(); });
    connect(m_sourceModel, &QAbstractItemModel::dataChanged, viewport(), [this] { viewport()->update(); });
    connect(m_sourceModel, &TDataSetModel::CurrentRowChanged, this, [this] { currentRowChanged(); });
    // Fitted columns follow the values their rows bring. Opening a query resets the rows more
    // than once, and measuring thousands of values takes a while: they are measured once, when
    // the events of the moment are done or the list is painted, whichever comes first.
    const auto valuesChanged = [this] {
        if (!m_fitColumns)
            return;
        // An emptied list marks the measurements as stale; fitColumns measures again when its size
        // no longer equals the number of columns.
        m_valueNeeds.clear();
        if (m_fitPending)
            return;
        // One queued call is enough for any number of resets in between; fitPendingColumns takes
        // the flag back.
        m_fitPending = true;
        QMetaObject::invokeMethod(this, [this] { fitPendingColumns(); }, Qt::QueuedConnection);
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, valuesChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, valuesChanged);

    // The menu glyph: four black lines on white, 8 by 9 pixels.
    QImage glyph(8, 9, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    for (int y : {1, 3, 5, 7})
        for (int x = 1; x < 7; ++x)
            glyph.setPixel(x, y, qRgb(0, 0, 0));
    m_topLeftGlyph = QPixmap::fromImage(glyph);

    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Mouse events go to the viewport, so tracking has to be on there too: the hand cursor and the
    // title hints need moves without a pressed button.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before painting, so the paint code has to cover its whole
    // area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The horizontal bar counts pixels, the vertical bar counts rows.
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(1);
}

TOstraDevDbGrid::~TOstraDevDbGrid()
{
    if (m_designer) {
        TOstraDevDbGridDesigner* designer = m_designer;
        // Cleared before the designer is told, so that a DesignerChanged arriving in the meantime
        // is ignored.
        m_designer = nullptr;
        designer->RemoveFreeNotification(this);
    }
    // Nothing of a grid being destroyed may reach the screen's handlers.
    m_sourceModel->disconnect(this);
    // The repaint connection was made with the viewport as receiver, so disconnecting the grid
    // alone would leave it in place.
    m_sourceModel->disconnect(viewport());
    m_link->SetDataSource(nullptr);
    m_sourceModel->SetDataSource(nullptr);
}

TDataSource* TOstraDevDbGrid::DataSource() const
{
    return m_link->DataSource();
}

// Link and source model have to share one source, as the link edits the record the model shows.
// The link goes first, so that whatever the model's change sets off already finds the new data set
// through DataSet().
void TOstraDevDbGrid::SetDataSource(TDataSource* source)
{
    if (source == DataSource())
        return;
    m_link->SetDataSource(source);
    m_sourceModel->SetDataSource(source);
}

TDataSet* TOstraDevDbGrid::DataSet() const
{
    return m_link->DataSet();
}

// -1 means no selected column; any other index out of range is ignored.
void TOstraDevDbGrid::SetSelectedIndex(int index)
{
    if (index < -1 || index >= m_columns.Count() || index == m_selectedIndex)
        return;
    // The editor holds the text of its own column's field: it closes with it.
    if (EditorMode()) {
        // Has to run while m_selectedIndex still names the old column, because commitEditor writes
        // to the field of the selected one.
        commitEditor();
        SetEditorMode(false);
    }
    m_selectedIndex = index;
    viewport()->update();
}

// The range check matters while columns are being removed, when m_selectedIndex may briefly point
// past the end.
TOstraDevColumn* TOstraDevDbGrid::SelectedColumn() const
{
    return m_selectedIndex >= 0 && m_selectedIndex < m_columns.Count() ? m_columns[m_selectedIndex] : nullptr;
}

TField* TOstraDevDbGrid::SelectedField() const
{
    TOstraDevColumn* c = SelectedColumn();
    return c ? c->Field() : nullptr;
}

// LayoutChanged may call this method again to take dgAlwaysShowEditor out. The second pass finds
// the option gone, so the recursion ends there.
void TOstraDevDbGrid::SetOptions(TDBGridOptions options)
{
    if (options == m_options)
        return;
    m_options = options;
    LayoutChanged();
}

void TOstraDevDbGrid::SetTitleFont(const QFont& font)
{
    m_titleFont = font;
    LayoutChanged();
}

void TOstraDevDbGrid::SetBorderStyle(TGridBorderStyle style)
{
    m_borderStyle = style;
    setFrameShape(style == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    LayoutChanged();
}

// All data rows have this height, which lets CellRect and MouseCoord work out positions by
// multiplying and dividing.
int TOstraDevDbGrid::DefaultRowHeight() const
{
    return QFontMetrics(font()).height() + 3;
}

int TOstraDevDbGrid::TitleRowHeight() const
{
    return QFontMetrics(m_titleFont).height() + 4;
}

void TOstraDevDbGrid::SetDefaultDrawing(bool on)
{
    if (on == m_defaultDrawing)
        return;
    updateScrollBars();
    m_defaultDrawing = on;
    viewport()->update();
}

void TOstraDevDbGrid::SetAlwaysScroll(TScrollStyle style)
{
    if (style == m_alwaysScroll)
        return;
    m_alwaysScroll = style;
    setHorizontalScrollBarPolicy(style == ssHorizontal || style == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(style == ssVertical || style == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAsNeeded);
    LayoutChanged();
}

// The grid registers with the designer it uses, and the registration is withdrawn when another
// takes its place and in the destructor; a designer must not be left holding a grid that no longer
// uses it.
void TOstraDevDbGrid::SetDesigner(TOstraDevDbGridDesigner* designer)
{
    if (designer == m_designer)
        return;
    if (m_designer) {
        TOstraDevDbGridDesigner* old = m_designer;
        m_designer = nullptr;
        old->RemoveFreeNotification(this);
    }
    m_designer = designer;
    if (m_designer)
        m_designer->FreeNotification(this);
    ApplyDesign();
}

// Forgets the pointer without RemoveFreeNotification, since the designer is already going. A
// message from a designer no longer in use changes nothing.
void TOstraDevDbGrid::DesignerDestroyed(TOstraDevDbGridDesigner* designer)
{
    if (designer != m_designer)
        return;
    m_designer = nullptr;
    ApplyDesign();
}

// While the grid is loading, the sort handler is not called and the titles are only repainted.
void TOstraDevDbGrid::SetSortLayout(TOstraDevSortLayout layout)
{
    if (layout == m_sortLayout)
        return;
    m_sortLayout = layout;
    if (!IsLoading())
        SortChanged();
    else
        viewport()->update();
}

void TOstraDevDbGrid::SetSortExclusive(bool on)
{
    if (on == m_sortExclusive)
        return;
    m_sortExclusive = on;
    if (!on || IsLoading())
        return;
    for (int i = 0; i < m_columns.Count(); ++i) {
        TOstraDevColumn* c = m_columns[i];
        if (isSorted(c->SortState())) {
            SetColumnSort(c, c->SortState(), 0, false);
            break;
        }
    }
    SortChanged();
}

void TOstraDevDbGrid::SetTopLeftMenuEnabled(bool on)
{
    m_topLeftMenuEnabled = on;
    viewport()->update();
}

void TOstraDevDbGrid::SetTitleOptions(TOstraDevDbGridTitleOptions options)
{
    if (options == m_titleOptions)
        return;
    m_titleOptions = options;
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Columns and the adapter

void TOstraDevDbGrid::columnsAboutToChange()
{
    // Opens a model change that columnsChanged has to close. In between, columns may be missing or
    // half set up.
    m_model->beginChange();
}

// Source fields and selection are put right before endChange, because the reset it announces makes
// readers ask for them at once. The layout comes after that, when columns and rows agree again.
void TOstraDevDbGrid::columnsChanged()
{
    syncSourceColumns();
    // With no columns left this gives -1, no selection; with columns present the next step makes
    // sure that one is selected.
    if (m_selectedIndex >= m_columns.Count())
        m_selectedIndex = m_columns.Count() - 1;
    if (m_selectedIndex < 0 && m_columns.Count() > 0)
        m_selectedIndex = 0;
    m_model->endChange();
    LayoutChanged();
}

// Gives the source model the field names of the grid's own columns, each once without regard to
// case, as two columns may show the same field. For default columns the list is empty.
void TOstraDevDbGrid::syncSourceColumns()
{
    QStringList names;
    if (m_columns.State() == csCustomized)
        for (int i = 0; i < m_columns.Count(); ++i) {
            const QString name = m_columns[i]->FieldName();
            if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
                names << name;
        }
    if (names == m_sourceColumnNames)
        return;
    m_sourceColumnNames = names;
    m_sourceModel->SetColumns(names);
}

void TOstraDevDbGrid::sourceAboutToReset()
{
    m_model->beginChange();
}

// Default columns are rebuilt before endChange, so the grid model announces new columns and rows
// together. Layout and scrolling follow, since both need the new row count.
void TOstraDevDbGrid::sourceReset()
{
    rebuildDefaultColumns();
    if (m_selectedIndex >= m_columns.Count())
        m_selectedIndex = m_columns.Count() - 1;
    if (m_selectedIndex < 0 && m_columns.Count() > 0)
        m_selectedIndex = 0;
    m_model->endChange();
    LayoutChanged();
    scrollToCurrent();
}

void TOstraDevDbGrid::rebuildDefaultColumns()
{
    if (m_columns.State() != csDefault)
        return;
    QStringList fields;
    for (int i = 0; i < m_sourceModel->columnCount(); ++i)
        fields << m_sourceModel->ColumnField(i);
    QStringList current;
    for (int i = 0; i < m_columns.Count(); ++i)
        current << m_columns[i]->FieldName();
    // The same fields in the same order keep their column objects, and with them widths, captions
    // and sorting, when a query is merely opened again.
    if (fields == current)
        return;
    m_columns.m_items.clear();
    for (const QString& name : fields) {
        auto column = std::make_unique<TOstraDevColumn>(&m_columns);
        // Written directly, because SetFieldName would start a column change of its own inside the
        // one under way.
        column->m_fieldName = name;
        m_columns.m_items.push_back(std::move(column));
    }
    rebuildSortList();
}

// Derives m_sortList from the states and ranks of the columns, with entries such as "NAME DESC" in
// order of rank. Columns of equal rank stay in column order.
void TOstraDevDbGrid::rebuildSortList()
{
    QStringList list;
    std::vector<TOstraDevColumn*> sorted;
    for (int i = 0; i < m_columns.Count(); ++i)
        if (isSorted(m_columns[i]->SortState()))
            sorted.push_back(m_columns[i]);
    std::stable_sort(sorted.begin(), sorted.end(), [](const TOstraDevColumn* a, const TOstraDevColumn* b) {
        return a->SortIndex() < b->SortIndex();
    });
    for (const TOstraDevColumn* c : sorted)
        list << c->FieldName() +
                    (c->SortState() == ssAscending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    // Callers may run this after any change of columns; the sort handler hears only of a list that
    // really differs.
    if (list == m_sortList)
        return;
    m_sortList = list;
    if (!IsLoading())
        SortChanged();
}

// ---------------------------------------------------------------------------------------------
// Sorting

void TOstraDevDbGrid::applySort(TOstraDevColumn* column, TOstraDevSorting state, int rank, bool keepOthers)
{
    // The work goes in three steps: collect the sorted columns by rank, apply the change to this
    // one, then renumber all of them. A column that cannot be sorted gets ssNoSorting whatever was
    // asked.
    if (!column->CanBeSorted())
        state = ssNoSorting;
    if (rank < 0)
        rank = -1;
    const TOstraDevSorting s0 = column->m_sortState;
    const int r0 = column->m_sortIndex;
    if (rank == r0 && state == s0)
        return;

    // Position in the list stands for the rank; a null entry marks a rank that no column holds.
    std::vector<TOstraDevColumn*> list;
    auto place = [&list](TOstraDevColumn* c) {
        const int at = std::max(0, c->m_sortIndex);
        if (int(list.size()) <= at)
            list.resize(size_t(at) + 1, nullptr);
        // If two columns claim the same rank, the one met later goes to the end and neither is
        // lost.
        if (list[size_t(at)])
            list.push_back(c);
        else
            list[size_t(at)] = c;
    };
    TOstraDevDbGridColumns* collection = column->m_collection;
    if (collection) {
        for (int i = 0; i < collection->Count(); ++i)
            if (isSorted(collection->Items(i)->m_sortState))
                place(collection->Items(i));
    } else if (isSorted(s0)) {
        place(column);
    }
    // Leaves a gap where the column was instead of erasing it, so that the positions of the others
    // still equal their ranks until all gaps are removed together.
    auto clearPosition = [&list, column] {
        std::replace(list.begin(), list.end(), column, (TOstraDevColumn*)nullptr);
    };

    if (!isSorted(s0)) {
        column->m_sortState = state;
        // A newly sorted column goes to the end of the list whatever rank was passed, so it
        // becomes the least significant key.
        if (isSorted(state))
            list.push_back(column);
        else
            column->m_sortIndex = -1;
    } else if (!isSorted(state)) {
        column->m_sortState = state;
        column->m_sortIndex = -1;
        clearPosition();
    } else if (rank == -1) {
        // Rank -1 ends the sorting of a sorted column, even when a direction was passed with it.
        column->m_sortState = ssUnsorted;
        column->m_sortIndex = -1;
        clearPosition();
    } else if (rank == r0) {
        column->m_sortState = state;
    } else {
        column->m_sortState = state;
        // A rank beyond the end is accepted; the gaps this creates are closed below.
        if (int(list.size()) < rank)
            list.resize(size_t(rank), nullptr);
        clearPosition();
        // Traced for A, B, C with ranks 0, 1, 2 and C moved to rank 0: the list becomes A, B,
        // null, then C, A, B, null, and without the gap C, A, B get the ranks 0, 1, 2.
        list.insert(list.begin() + std::min<size_t>(size_t(rank), list.size()), column);
    }

    // Ranks run from 0 without holes after this, whatever was taken out or inserted.
    list.erase(std::remove(list.begin(), list.end(), (TOstraDevColumn*)nullptr), list.end());
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->m_sortIndex = int(i);

    TOstraDevDbGrid* grid = collection ? collection->Grid() : nullptr;
    // A column or collection without a grid keeps only states and ranks; there is no sort list and
    // no handler to serve.
    if (!grid)
        return;
    grid->m_sortList.clear();
    for (TOstraDevColumn* c : list) {
        // For a sort by one column alone, the others lose their state here, before the list
        // entries are written, so they do not appear in m_sortList.
        if (!keepOthers) {
            if (c == column) {
                c->m_sortIndex = 0;
            } else {
                c->m_sortState = ssUnsorted;
                c->m_sortIndex = -1;
            }
        }
        if (c->m_sortState == ssAscending)
            grid->m_sortList << c->FieldName() + QStringLiteral(" ASC");
        else if (c->m_sortState == ssDescending)
            grid->m_sortList << c->FieldName() + QStringLiteral(" DESC");
    }
    if (!grid->IsLoading())
        grid->SortChanged();
}

void TOstraDevDbGrid::SetColumnSort(TOstraDevColumn* Column, TOstraDevSorting State, int Rank,
                                    bool KeepOthers)
{
    if (Column)
        applySort(Column, State, Rank, KeepOthers);
}

// Entries have the form "NAME ASC"; an index out of range gives an empty text.
QString TOstraDevDbGrid::GetSortItem(int Index) const
{
    return Index >= 0 && Index < m_sortList.size() ? m_sortList[Index] : QString();
}

// Clicks take a column from ascending to descending to unsorted. With exclusive sorting they only
// swap the two directions, so a click never ends the sorting. Nothing is sorted while a record is
// being edited or inserted, or with Ctrl held, which sizes and moves columns. OnTitlesClick is
// called in all of these cases.
void TOstraDevDbGrid::TitlesClick(TOstraDevColumn* Column, Qt::KeyboardModifiers Shift)
{
    TDataSet* ds = DataSet();
    const bool editing = ds && (ds->State() == dsEdit || ds->State() == dsInsert);
    if (SortByTitleClick && Column && !editing && !(Shift & Qt::ControlModifier) &&
        Column->SortState() != ssNoSorting) {
        if (m_sortExclusive) {
            const TOstraDevSorting next = Column->SortState() == ssAscending ? ssDescending : ssAscending;
            SetColumnSort(Column, next, 0, false);
        } else {
            switch (Column->SortState()) {
            case ssAscending:
                SetColumnSort(Column, ssDescending, Column->SortIndex(), true);
                break;
            case ssDescending:
                SetColumnSort(Column, ssUnsorted, Column->SortIndex(), true);
                break;
            // An unsorted column has rank -1 and is added behind the columns already sorted.
            default:
                SetColumnSort(Column, ssAscending, Column->SortIndex(), true);
                break;
            }
        }
    }
    if (OnTitlesClick)
        OnTitlesClick(this);
}

// Repaints the titles and reports the new order; this call does not reorder rows itself, that is
// up to the handler.
void TOstraDevDbGrid::SortChanged()
{
    viewport()->update();
    if (OnGridSortChange)
        OnGridSortChange(this);
}

// ---------------------------------------------------------------------------------------------
// Look and layout

void TOstraDevDbGrid::Loaded()
{
    AutoWidthColumn();
}

void TOstraDevDbGrid::DesignerChanged(TOstraDevDbGridDesigner* Designer)
{
    if (Designer && Designer == m_designer)
        ApplyDesign();
}

// A designer decides whether columns count as check boxes, numbers or images, so a change needs
// the full layout and not just a repaint.
void TOstraDevDbGrid::ApplyDesign()
{
    LayoutChanged();
    if (!IsLoading() && OnDesignChange)
        OnDesignChange(this);
}

// Called after anything that moves cells. A permanent editor and check box columns exclude each
// other, so the option is dropped when such a column exists. SetOptions then runs a layout of its
// own, and this one can stop.
void TOstraDevDbGrid::LayoutChanged()
{
    if (m_options & dgAlwaysShowEditor) {
        for (int i = 0; i < m_columns.Count(); ++i)
            if (m_columns[i]->IsCheckBox()) {
                SetOptions(m_options & ~TDBGridOptions(dgAlwaysShowEditor));
                return;
            }
    }
    updateScrollBars();
    updateEditor();
    viewport()->update();
    // Comes last and sets the scroll bars once more, as the widths it assigns change the
    // horizontal range.
    AutoWidthColumn();
}

void TOstraDevDbGrid::Invalidate()
{
    viewport()->update();
}

int TOstraDevDbGrid::gridLineWidth() const
{
    return 1;
}

// Grid coordinates count the indicator as column 0 and the title as row 0 when they are shown;
// data cells begin at FixedCols() and FixedRows().
int TOstraDevDbGrid::FixedCols() const
{
    return m_options & dgIndicator ? 1 : 0;
}

int TOstraDevDbGrid::fixedColsWidth() const
{
    // The indicator and the line after it, when columns have lines.
    return FixedCols() ? IndicatorWidth + (m_options & dgColLines ? gridLineWidth() : 0) : 0;
}

int TOstraDevDbGrid::FixedRows() const
{
    return m_options & dgTitles ? 1 : 0;
}

// Each visible column brings the line after it: widths 50 and 30 with column lines make 82.
int TOstraDevDbGrid::dataWidth() const
{
    const int line = m_options & dgColLines ? gridLineWidth() : 0;
    int w = 0;
    for (int i = 0; i < m_columns.Count(); ++i)
        if (m_columns[i]->Visible())
            w += m_columns[i]->Width() + line;
    return w;
}

// Grid columns skip hidden columns while column indexes do not. With the indicator shown and
// column 1 hidden, grid column 2 is column 2. The fixed column and positions past the last visible
// column give -1.
int TOstraDevDbGrid::ColumnOfGridCol(int gridCol) const
{
    int visible = gridCol - FixedCols();
    if (visible < 0)
        return -1;
    // The counter goes down only for visible columns, because && stops before it for hidden ones.
    for (int i = 0; i < m_columns.Count(); ++i)
        if (m_columns[i]->Visible() && visible-- == 0)
            return i;
    return -1;
}

// Reverse of ColumnOfGridCol; a hidden or invalid column has no place in the grid and gives -1.
int TOstraDevDbGrid::GridColOfColumn(int column) const
{
    if (column < 0 || column >= m_columns.Count() || !m_columns[column]->Visible())
        return -1;
    int gridCol = FixedCols();
    for (int i = 0; i < column; ++i)
        if (m_columns[i]->Visible())
            ++gridCol;
    return gridCol;
}

// The fixed column does not scroll and stays at 0. Data columns are shifted by the scroll
// position, so they can start left of the viewport or under the indicator.
int TOstraDevDbGrid::columnLeft(int gridCol) const
{
    const int line = m_options & dgColLines ? gridLineWidth() : 0;
    if (gridCol < FixedCols())
        return 0;
    int x = fixedColsWidth() - horizontalScrollBar()->value();
    for (int g = FixedCols(); g < gridCol; ++g) {
        const int c = ColumnOfGridCol(g);
        if (c >= 0)
            x += m_columns[c]->Width() + line;
    }
    return x;
}

// Gives viewport coordinates without the lines. The row counts from the first row in view, not
// from the first record. With a title 20 high, rows 18 high and lines on, grid row 2 starts at 21
// + 1 * 19 = 40. An unknown column gives an empty rectangle.
QRect TOstraDevDbGrid::CellRect(int col, int row) const
{
    const int rowLine = m_options & dgRowLines ? gridLineWidth() : 0;
    int width = 0;
    if (col < FixedCols())
        width = IndicatorWidth;
    else if (const int c = ColumnOfGridCol(col); c >= 0)
        width = m_columns[c]->Width();
    else
        return {};
    const int titleArea = FixedRows() ? TitleRowHeight() + rowLine : 0;
    if (row < FixedRows())
        return QRect(columnLeft(col), 0, width, TitleRowHeight());
    const int y = titleArea + (row - FixedRows()) * (DefaultRowHeight() + rowLine);
    return QRect(columnLeft(col), y, width, DefaultRowHeight());
}

// Counts whole rows, and at least 1, so that the page keys still move in a very low viewport.
int TOstraDevDbGrid::VisibleDataRows() const
{
    const int rowLine = m_options & dgRowLines ? gridLineWidth() : 0;
    const int titleArea = FixedRows() ? TitleRowHeight() + rowLine : 0;
    return std::max(1, (viewport()->height() - titleArea) / (DefaultRowHeight() + rowLine));
}

// The title row gives -1, which moveToRow and CellHint turn down.
int TOstraDevDbGrid::ModelRowOfGridRow(int gridRow) const
{
    return gridRow < FixedRows() ? -1 : m_topRow + gridRow - FixedRows();
}

// Reverse of CellRect. A point outside the cells returns the coordinate as it was created, and
// callers test X and Y for negative values.
TGridCoord TOstraDevDbGrid::MouseCoord(const QPoint& pos) const
{
    const int colLine = m_options & dgColLines ? gridLineWidth() : 0;
    const int rowLine = m_options & dgRowLines ? gridLineWidth() : 0;
    TGridCoord out;
    if (pos.x() < 0 || pos.y() < 0)
        return out;
    int col = -1;
    // Tested first, because data columns scrolled to the left lie under the indicator.
    if (FixedCols() && pos.x() < fixedColsWidth()) {
        col = 0;
    } else {
        int x = fixedColsWidth() - horizontalScrollBar()->value();
        for (int g = FixedCols();; ++g) {
            const int c = ColumnOfGridCol(g);
            if (c < 0)
                break;
            // The line counts as part of the column before it, so no point between two columns is
            // missed.
            const int w = m_columns[c]->Width() + colLine;
            if (pos.x() >= x && pos.x() < x + w) {
                col = g;
                break;
            }
            x += w;
        }
    }
    if (col < 0)
        return out;
    int row = -1;
    const int titleArea = FixedRows() ? TitleRowHeight() + rowLine : 0;
    if (FixedRows() && pos.y() < titleArea) {
        row = 0;
    } else {
        const int r = (pos.y() - titleArea) / (DefaultRowHeight() + rowLine);
        // The area below the last row hits no cell. A last row that is only partly in view does
        // count here, unlike in VisibleDataRows.
        if (m_topRow + r < m_model->rowCount())
            row = FixedRows() + r;
    }
    if (row < 0)
        return out;
    out.X = col;
    out.Y = row;
    return out;
}

void TOstraDevDbGrid::SetFitColumnsToWidth(bool on)
{
    if (on == m_fitColumns)
        return;
    m_fitColumns = on;
    // Measurements and a fit still waiting belong to the old setting; with the flag cleared,
    // AutoWidthColumn below acts at once.
    m_valueNeeds.clear();
    m_fitPending = false;
    AutoWidthColumn();
}

// The space needed by the sort symbol is found with a trial rectangle, wider than the text by a
// title height and one pixel, because the column itself may not have that width yet.
int TOstraDevDbGrid::TitleWidthFor(const TOstraDevColumn& Column) const
{
    int width = QFontMetrics(m_titleFont).horizontalAdvance(Column.TitleCaption()) + 2 * 2;
    if (const QRect symbol =
            SortSymbolRect(Column, QRect(0, 0, width + TitleRowHeight() + 1, TitleRowHeight()));
        !symbol.isEmpty())
        width += symbol.width();
    return width;
}

// The width at which all texts fit in bold, the wider case, and at which the title fits too.
// Without texts the title decides, with a lower limit of 8.
int TOstraDevDbGrid::ColumnWidthFor(const TOstraDevColumn& Column, const QStringList& Texts) const
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Shaping each value of a list of thousands of rows takes most of a second, so each value is
    // first reckoned from the advances of its characters. The widest by that reckoning are
    // measured whole; the others are held to their reckoning with a slack for kerning, which
    // moves a text by less (a column may come out a few pixels wider, never narrower).
    constexpr size_t Measured = 64;
    std::array<int, 256> advances;
    // -1 marks a character not measured so far; each of the first 256 is measured at most once per
    // call.
    advances.fill(-1);
    // A soft hyphen is drawn as a hyphen at the end of a line.
    advances[0xad] = metrics.horizontalAdvance(QLatin1Char('-'));
    const auto reckoned = [&](const QString& text) {
        int sum = 0;
        for (const QChar ch : text) {
            if (ch.unicode() >= advances.size()) {
                sum += metrics.horizontalAdvance(ch);
                continue;
            }
            int& advance = advances[ch.unicode()];
            if (advance < 0)
                advance = metrics.horizontalAdvance(ch);
            sum += advance;
        }
        return sum;
    };
    std::vector<std::pair<int, QString>> values;
    values.reserve(size_t(Texts.size()));
    for (const QString& text : Texts) {
        QString shown = ShownLine(text);
        const int width = reckoned(shown);
        values.emplace_back(width, std::move(shown));
    }
    m_measuredValues += int(values.size());
    const auto byWidth = [](const auto& a, const auto& b) { return a.first > b.first; };
    const size_t measured = std::min(values.size(), Measured);
    // Brings the 64 widest values by reckoning to the front and leaves the others unordered, which
    // is why their maximum has to be searched for below.
    std::partial_sort(values.begin(), values.begin() + std::ptrdiff_t(measured), values.end(), byWidth);
    int widest = 0;
    for (size_t i = 0; i < measured; ++i)
        widest = std::max(widest, ShownTextWidth(bold, values[i].second));
    if (values.size() > measured) {
        const int rest = std::max_element(values.begin() + std::ptrdiff_t(measured), values.end(),
                                          [](const auto& a, const auto& b) { return a.first < b.first; })
                             ->first;
        // A widest reckoning of 200 among the rest counts as 200 + 10 + 2 = 212.
        widest = std::max(widest, rest + rest / 20 + 2);
    }
    return std::max(TitleWidthFor(Column), widest + 2 * 4);
}

// Takes a model row and a column index. The result is empty when the column does not cut its texts
// or the text fits, and viewportEvent then shows no tip.
QString TOstraDevDbGrid::CellHint(int row, int column)
{
    if (column < 0 || column >= m_columns.Count() || row < 0 || row >= m_model->rowCount())
        return {};
    const TOstraDevColumn& c = *m_columns[column];
    if (!c.TextEllipsis() || !c.Visible())
        return {};
    const QString text = CellPaint(row, column).CellText;
    // Rows may be painted in bold: a text that would not fit in bold gets its hint.
    QFont bold = font();
    bold.setBold(true);
    if (ShownTextWidth(bold, ShownLine(text)) <= CellTextRoom(c.Width()))
        return {};
    return text;
}

// Makes one entry per column, and 0 for hidden columns and those that neither cut their text nor
// have automatic width. The full size matters, as fitColumns tells from it whether the
// measurements still hold.
void TOstraDevDbGrid::measureValueNeeds()
{
    m_valueNeeds.assign(size_t(m_columns.Count()), 0);
    const int rows = m_model->rowCount();
    for (int i = 0; i < m_columns.Count(); ++i) {
        const TOstraDevColumn& c = *m_columns[i];
        if (!c.Visible() || (!c.TextEllipsis() && !c.AutoWidth()))
            continue;
        QStringList texts;
        // Other draw styles leave the list of texts empty, so only their title is measured.
        if (c.DrawStyle() == cdsDefault) {
            texts.reserve(rows);
            // The stored rows' texts straight from the dataset, as the model shows them.
            TDataSet* ds = DataSet();
            const TField* field = c.IsRowIndex() ? nullptr : c.Field();
            for (int row = 0; row < rows; ++row) {
                // The record being inserted has no stored row and gives -1; its text then comes
                // from the grid model.
                const int record = field && ds ? recordRow(row) : -1;
                texts << (record >= 0 ? ds->RowDisplayText(record, *field)
                                      : m_model->index(row, i).data(Qt::DisplayRole).toString());
            }
        }
        m_valueNeeds[size_t(i)] = ColumnWidthFor(c, texts);
    }
}

void TOstraDevDbGrid::fitPendingColumns()
{
    if (!m_fitPending)
        return;
    // Has to be cleared before the call, because AutoWidthColumn leaves the fit out while it is
    // set.
    m_fitPending = false;
    AutoWidthColumn();
}

void TOstraDevDbGrid::fitColumns()
{
    // A grid not shown has no width of its own yet: it keeps the widths it was given (a list
    // report made from it takes them) until it is shown.
    if (!isVisible())
        return;
    m_fitPending = false;
    if (m_valueNeeds.size() != size_t(m_columns.Count()))
        measureValueNeeds();
    const int line = m_options & dgColLines ? gridLineWidth() : 0;
    int room = viewport()->width() - fixedColsWidth();
    std::vector<TColumnFit> fits;
    std::vector<int> shown;
    for (int i = 0; i < m_columns.Count(); ++i) {
        const TOstraDevColumn& c = *m_columns[i];
        if (!c.Visible())
            continue;
        // The line after each visible column takes its share before the widths are distributed.
        room -= line;
        TColumnFit fit;
        fit.Width = c.m_width;
        // A column the user has sized by dragging no longer gives way, unless it has automatic
        // width.
        fit.Elastic = (c.TextEllipsis() && !c.m_sizedByUser) || c.AutoWidth();
        fit.Fill = c.AutoWidth();
        fit.Need = m_valueNeeds[size_t(i)];
        // A column that cuts its text may shrink to its title; otherwise the measured need is the
        // limit.
        fit.Least = c.TextEllipsis() ? TitleWidthFor(c) : fit.Need;
        fit.Preferred = c.m_storedWidth;
        fits.push_back(fit);
        shown.push_back(i);
    }
    const std::vector<int> widths = FitColumnWidths(fits, room);
    // The widths come back in the order of fits, without the hidden columns; shown leads from
    // there to the column index.
    for (size_t k = 0; k < shown.size(); ++k)
        if (TOstraDevColumn& c = *m_columns[shown[k]]; c.m_width != widths[k]) {
            // Written directly and not through SetWidth, which would overwrite the stored width.
            // The preferred width would then drift with each fit.
            c.m_width = widths[k];
            viewport()->update();
        }
}

void TOstraDevDbGrid::AutoWidthColumn()
{
    // Setting scroll bars can resize the viewport, and resizeEvent leads back here; the flag stops
    // that circle.
    if (m_autoWiding)
        return;
    m_autoWiding = true;
    if (m_fitColumns) {
        // Rows that have just come are measured once their events are done.
        if (!m_fitPending)
            fitColumns();
        updateScrollBars();
        m_autoWiding = false;
        return;
    }
    for (int i = 0; i < m_columns.Count(); ++i) {
        TOstraDevColumn* column = m_columns[i];
        if (!column->AutoWidth())
            continue;
        if (column->Visible()) {
            const int sum = fixedColsWidth() + dataWidth();
            // The column gets what the others leave, and at least 11. With a viewport of 300 and a
            // sum of 250, of which 60 are its own, it becomes 300 - 250 + 60 = 110.
            const int width = std::max(11, viewport()->width() - sum + column->Width());
            if (width != column->m_width) {
                column->m_width = width;
                viewport()->update();
            }
        }
        // The first column with automatic width ends the search, even when it is hidden.
        break;
    }
    updateScrollBars();
    m_autoWiding = false;
}

// Lets the grid shrink to its title and one row where the scroll area alone would ask for more
// height.
QSize TOstraDevDbGrid::minimumSizeHint() const
{
    const QSize scrollArea = QAbstractScrollArea::minimumSizeHint();
    const int titles = FixedRows() ? TitleRowHeight() + gridLineWidth() : 0;
    return {scrollArea.width(),
            std::min(scrollArea.height(), titles + DefaultRowHeight() + 2 * frameWidth())};
}

void TOstraDevDbGrid::updateScrollBars()
{
    const int rows = m_model->rowCount();
    const int page = VisibleDataRows();
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, rows - page));
    v->setPageStep(page);
    // When rows have gone, the first row in view is pulled back so that the last page stays
    // filled.
    m_topRow = std::clamp(m_topRow, 0, v->maximum());
    if (v->value() != m_topRow)
        v->setValue(m_topRow);
    QScrollBar* h = horizontalScrollBar();
    // Setting the range can move the bar and call scrollContentsBy, which must not take this for a
    // wish of the user. With m_wantedX at 120, a maximum of 50 shows 50, and once the maximum is
    // 200 again the view returns to 120.
    m_settingScrollBars = true;
    h->setRange(0, std::max(0, fixedColsWidth() + dataWidth() - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setValue(std::min(m_wantedX, h->maximum()));
    m_settingScrollBars = false;
}

void TOstraDevDbGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Shown, the list is fitted at once, also to rows that came while it was hidden.
    if (m_fitColumns) {
        m_fitPending = false;
        AutoWidthColumn();
    }
}

void TOstraDevDbGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_fitColumns) {
        // Measured widths hold for one font only, so they are thrown away and taken again at once.
        m_valueNeeds.clear();
        m_fitPending = false;
        AutoWidthColumn();
    }
}

// Called by Qt when a scroll bar moves. The whole viewport is repainted, because the vertical bar
// counts rows and the distance passed in is not one in pixels.
void TOstraDevDbGrid::scrollContentsBy(int, int)
{
    if (!m_settingScrollBars)
        m_wantedX = horizontalScrollBar()->value();
    m_topRow = verticalScrollBar()->value();
    updateEditor();
    viewport()->update();
}

void TOstraDevDbGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    AutoWidthColumn();
    // The editor is placed last, since its rectangle depends on the new scroll position and
    // widths.
    updateEditor();
}

// Moves the view no further than needed. With 10 rows in view from row 0, current row 12 makes row
// 3 the first one.
void TOstraDevDbGrid::scrollToCurrent()
{
    const int row = currentModelRow();
    if (row < 0)
        return;
    const int page = VisibleDataRows();
    int top = m_topRow;
    if (row < top)
        top = row;
    else if (row >= top + page)
        top = row - page + 1;
    if (top != m_topRow) {
        m_topRow = top;
        verticalScrollBar()->setValue(top);
    }
}

void TOstraDevDbGrid::currentRowChanged()
{
    // Closed without a commit: the current record is already another one, and the text would be
    // written there.
    if (EditorMode())
        SetEditorMode(false);
    scrollToCurrent();
    viewport()->update();
}

void TOstraDevDbGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_designer && (m_designer->Options() & doShowActiveRow))
        viewport()->update();
}

void TOstraDevDbGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (m_designer && (m_designer->Options() & doShowActiveRow))
        viewport()->update();
}

// Gives the model row of the record being inserted, or -1 outside an insert. That record is not
// among the stored rows, so a position equal to their count is allowed; it means an insert after
// the last row.
int TOstraDevDbGrid::insertingRow() const
{
    TDataSet* ds = DataSet();
    if (!ds || !m_link->Active() || ds->State() != dsInsert)
        return -1;
    return std::clamp(ds->RecNo() - 1, 0, m_sourceModel->rowCount());
}

int TOstraDevDbGrid::currentModelRow() const
{
    const int inserting = insertingRow();
    return inserting >= 0 ? inserting : m_sourceModel->CurrentRow();
}

// Leads from a model row to a stored row. With an insert at row 2, rows 0 and 1 stay as they are,
// row 2 gives -1 and row 3 becomes stored row 2.
int TOstraDevDbGrid::recordRow(int modelRow) const
{
    const int inserting = insertingRow();
    if (inserting < 0 || modelRow < inserting)
        return modelRow;
    return modelRow == inserting ? -1 : modelRow - 1;
}

// ---------------------------------------------------------------------------------------------
// In-place editor

bool TOstraDevDbGrid::CanEditShow()
{
    TOstraDevColumn* column = SelectedColumn();
    TField* field = column ? column->Field() : nullptr;
    if (!(m_options & dgEditing) || m_readOnly || !m_link->Active() || !column || !field ||
        column->ReadOnly() || field->ReadOnly || currentModelRow() < 0)
        return false;
    // A check box is toggled in its cell and a row number has no text of its own to change, so
    // neither gets the editor.
    return !column->IsCheckBox() && !column->IsRowIndex();
}

TOstraDevInplaceEdit* TOstraDevDbGrid::InplaceEditor()
{
    if (!m_editor) {
        // Created when first needed, as a child of the viewport, so the rectangles from CellRect
        // fit without conversion and Qt deletes it together with the grid.
        m_editor = new TOstraDevInplaceEdit(viewport());
        m_editor->hide();
        connect(m_editor, &QLineEdit::returnPressed, this, [this] {
            commitEditor();
            SetEditorMode(false);
        });
        connect(m_editor, &TOstraDevInplaceEdit::Chosen, this, [this](int index) { chooseEntry(index); });
    }
    return m_editor;
}

// The visible editor is the edit mode, there is no second flag. When updateEditor hides it, the
// mode ends as well.
bool TOstraDevDbGrid::EditorMode() const
{
    return m_editor && m_editor->isVisible();
}

// Switching off hides the editor without writing its text; a caller that wants to keep the text
// has to call commitEditor first.
void TOstraDevDbGrid::SetEditorMode(bool on)
{
    if (!on) {
        if (m_editor)
            m_editor->hide();
        setFocus();
        return;
    }
    if (!CanEditShow())
        return;
    if (OnEditorShow) {
        bool allow = true;
        OnEditorShow(this, SelectedColumn(), allow);
        // Asked a second time, because the handler may have changed the selection, the column or
        // the data set.
        if (!allow || !CanEditShow())
            return;
    }
    InplaceEditor();
    TOstraDevColumn* column = SelectedColumn();
    // The keys belong to one showing of the editor; they are filled together with the list, so
    // both have the same order.
    m_editorKeys.clear();
    const TField* lookup = lookupFieldOf(*column);
    m_editor->SetDropDown(column->HasDropDown(),
                          lookup ? lookupEntries(*lookup, &m_editorKeys) : column->PickList);
    const TField* field = SelectedField();
    // A column with a list is edited through that list, even when its field holds a date.
    const QString dateFormat = column->HasDropDown() || lookup ? QString() : dateEntryFormat(*field);
    m_editor->SetDateEntry(
        dateFormat, dateFormat.isEmpty() || field->IsNull() ? QDateTime() : ToQDateTime(field->AsDateTime()));
    if (!m_editor->IsDateEntry())
        m_editor->setText(field->Text());
    QPalette pal = palette();
    if (m_designer && (m_designer->Options() & doShowRowColors)) {
        pal.setColor(QPalette::Base, ToQColor(m_designer->RowColors().EditCellColor()));
        pal.setColor(QPalette::Text, ToQColor(m_designer->RowColors().EditCellTextColor()));
    }
    m_editor->setPalette(pal);
    m_editor->show();
    // Has to come after show(), as updateEditor does nothing while the editor is hidden. It may
    // hide the editor again, which is why callers ask EditorMode() afterwards.
    updateEditor();
    m_editor->setFocus();
}

void TOstraDevDbGrid::updateEditor()
{
    if (!EditorMode())
        return;
    const int gridRow = currentModelRow() - m_topRow + FixedRows();
    const QRect r = CellRect(GridColOfColumn(m_selectedIndex), gridRow);
    // A row above the first one in view, or a column that is hidden or has no width, leaves no
    // cell for the editor to cover.
    if (r.isEmpty() || gridRow < FixedRows())
        m_editor->hide();
    else
        m_editor->setGeometry(r);
}

// False means one thing only: a typed date that cannot be accepted. An unchanged text, a lookup
// text not found and an edit refused by the link all give true.
bool TOstraDevDbGrid::commitEditor()
{
    if (!m_editor || !m_editor->isVisible())
        return true;
    TField* field = SelectedField();
    if (field && m_editor->IsDateEntry()) {
        // A typed date is taken whole: one that does not exist leaves the field as it was.
        if (!m_editor->FinishEntry())
            return false;
        const QDateTime value = m_editor->DateValue();
        const bool same =
            value.isValid() ? !field->IsNull() && ToQDateTime(field->AsDateTime()) == value : field->IsNull();
        // Compared before Edit() is called, so leaving a cell with its old date does not open the
        // record for editing. The text comparison below serves the same end.
        if (!same && m_link->Edit()) {
            if (value.isValid())
                field->SetAsDateTime(FromQDateTime(value));
            else
                field->Clear();
        }
        return true;
    }
    if (!field || field->Text() == m_editor->text())
        return true;
    if (lookupFieldOf(*SelectedColumn())) {
        commitLookupText(*field);
        return true;
    }
    // The field's text handlers shape what the editor shows and what it stores.
    if (m_link->Edit())
        field->SetText(m_editor->text());
    return true;
}

void TOstraDevDbGrid::chooseEntry(int index)
{
    TOstraDevColumn* column = SelectedColumn();
    if (!column || !EditorMode())
        return;
    if (const TField* lookup = lookupFieldOf(*column)) {
        // By the entry's keys, not its text: two entries may read alike.
        if (index >= 0 && size_t(index) < m_editorKeys.size())
            writeLookupKeys(*lookup, m_editorKeys[size_t(index)]);
        return;
    }
    // An entry of a pick list is itself the value, so the usual commit of the editor's text is
    // enough.
    commitEditor();
}

// An empty text clears the key fields. Otherwise the first entry that matches without regard to
// case and outer blanks supplies them.
void TOstraDevDbGrid::commitLookupText(const TField& field)
{
    const QString text = m_editor->text().trimmed();
    if (text.isEmpty()) {
        writeLookupKeys(field, {});
        return;
    }
    const QStringList items = m_editor->Items();
    for (int i = 0; i < items.size(); ++i)
        if (items[i].trimmed().compare(text, Qt::CaseInsensitive) == 0 && size_t(i) < m_editorKeys.size()) {
            writeLookupKeys(field, m_editorKeys[size_t(i)]);
            return;
        }
    // The old text is put back before the message opens, so another commit finds nothing changed
    // and does not complain a second time.
    m_editor->setText(field.Text());
    MessageDlg(QStringLiteral("„%1“ steht nicht zur Auswahl.").arg(text), mtInformation, mbOK);
}

// Key fields and values are paired by position. Where values is too short, value() supplies an
// invalid QVariant, so an empty list means no value for each key.
void TOstraDevDbGrid::writeLookupKeys(const TField& field, const QVariantList& values)
{
    TDataSet* ds = DataSet();
    if (!ds)
        return;
    std::vector<TField*> keys;
    for (const QString& name : valueList(field.KeyFields))
        keys.push_back(&ds->FieldByName(name));
    bool changed = false;
    for (size_t k = 0; k < keys.size(); ++k) {
        // Compared after Coerce, in the form the field itself uses, so a mere difference of type
        // does not count as a change.
        const QVariant v = keys[k]->Coerce(values.value(qsizetype(k)));
        changed = changed || v.isNull() != keys[k]->IsNull() || (!v.isNull() && v != keys[k]->Value());
    }
    // All keys are compared first, so choosing the entry already set leaves the data set's state
    // alone.
    if (!changed || !m_link->Edit())
        return;
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k]->SetValue(values.value(qsizetype(k)));
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

void TOstraDevDbGrid::setPressedTitle(int col)
{
    if (col == m_titleClickCol)
        return;
    m_titleClickCol = col;
    viewport()->update();
}

void TOstraDevDbGrid::moveToRow(int row)
{
    TDataSet* ds = DataSet();
    if (!ds || !m_link->Active() || row < 0)
        return;
    // Written while the old record is still the current one.
    if (EditorMode())
        commitEditor();
    const int inserting = insertingRow();
    if (row == inserting)
        return;
    // Leaving the record being inserted stores it; the rows then match the records again.
    if (inserting >= 0)
        ds->CheckBrowseMode();
    // Record numbers start at 1, model rows at 0. The comparison avoids moving to the record that
    // is already current.
    if (ds->RecNo() != row + 1)
        ds->SetRecNo(row + 1);
}

// The common handling of a press. mouseDown passes the right button here when it has dealt with a
// left click itself and nothing more should happen.
void TOstraDevDbGrid::baseMouseDown(const TGridCoord& cell, Qt::MouseButton button,
                                    Qt::KeyboardModifiers mods, bool doubleClick)
{
    if (button != Qt::LeftButton || cell.X < 0)
        return;
    if (cell.Y < FixedRows()) {
        // Column sizing needs Ctrl held on the title row.
        if ((m_options & dgColumnResize) && (mods & Qt::ControlModifier) && cell.X >= FixedCols()) {
            const QRect r = CellRect(cell.X, cell.Y);
            int column = ColumnOfGridCol(cell.X);
            // An edge belongs to the column on its left. In a cell from 100 to 149, a press up to
            // 102 sizes the previous column, one from 147 sizes this column, and one in between
            // starts moving it. The first column has nothing to size on its left.
            if (m_pressPos.x() <= r.left() + 2 && cell.X > FixedCols())
                column = ColumnOfGridCol(cell.X - 1);
            else if (m_pressPos.x() < r.right() - 2)
                column = -1;
            if (column >= 0) {
                m_resizeColumn = column;
                m_resizeStartX = m_pressPos.x();
                m_resizeStartWidth = m_columns[column]->Width();
            } else {
                m_moveColumn = ColumnOfGridCol(cell.X);
            }
        }
        return;
    }
    if (cell.X >= FixedCols())
        SetSelectedIndex(ColumnOfGridCol(cell.X));
    moveToRow(ModelRowOfGridRow(cell.Y));
    if (doubleClick && OnDblClick)
        OnDblClick(this);
}

void TOstraDevDbGrid::mouseDown(QMouseEvent* event, bool doubleClick)
{
    // Kept for baseMouseDown, which measures the distance to the column edges from it.
    m_pressPos = event->position().toPoint();
    const TGridCoord cell = MouseCoord(m_pressPos);
    const bool left = event->button() == Qt::LeftButton;
    const bool topLeft = cell.X >= 0 && cell.X < FixedCols() && cell.Y < FixedRows();
    // With ExtDblClicks a double click only raises the events of its region. Without it the click
    // goes through baseMouseDown, which selects the cell and calls OnDblClick.
    if (ExtDblClicks && doubleClick && left && cell.X >= 0) {
        if (topLeft) {
            TopLeftDblClick();
        } else if (cell.X < FixedCols()) {
            IndicatorsDblClick();
        } else if (cell.Y < FixedRows()) {
            TitleDblClick(m_columns[ColumnOfGridCol(cell.X)]);
            TitlesDblClick();
        } else {
            CellDblClick(SelectedColumn());
            CellsDblClick();
        }
    } else {
        Qt::MouseButton button = event->button();
        const int column = ColumnOfGridCol(cell.X);
        const bool dataCell = cell.X >= FixedCols() && cell.Y >= FixedRows() && column >= 0;
        // Only a click on the cell that is already current toggles the box; the first click on
        // another cell just selects it.
        if (left && dataCell && column == m_selectedIndex && ModelRowOfGridRow(cell.Y) == currentModelRow() &&
            m_columns[column]->IsCheckBox()) {
            m_columns[column]->CheckBoxToggle();
            button = Qt::RightButton;
        } else if (left && cell.X >= 0 && cell.Y >= 0 && cell.Y < FixedRows() &&
                   (m_options & dgColumnResize) && !(event->modifiers() & Qt::ControlModifier)) {
            button = Qt::RightButton;
        }
        // A click on the cell that is already current opens its editor.
        const bool onCurrentCell = left && !doubleClick && dataCell && column == m_selectedIndex &&
                                   ModelRowOfGridRow(cell.Y) == currentModelRow() &&
                                   !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
        // Whether the click hit the current cell was settled before this call, because the call
        // changes the selected column and the record.
        baseMouseDown(cell, button, event->modifiers(), doubleClick);
        if (onCurrentCell && button == Qt::LeftButton && !EditorMode() && CanEditShow())
            SetEditorMode(true);
    }
    if (cell.X >= 0 && cell.Y == 0 && FixedRows() > 0)
        setPressedTitle(cell.X);
}

void TOstraDevDbGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    mouseDown(event, false);
}

void TOstraDevDbGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    mouseDown(event, true);
}

void TOstraDevDbGrid::mouseReleaseEvent(QMouseEvent* event)
{
    setPressedTitle(-1);
    m_resizeColumn = -1;
    // Ends a move begun with Ctrl on a title. Releasing outside the cells or on the same column
    // moves nothing.
    if (m_moveColumn >= 0) {
        const TGridCoord target = MouseCoord(event->position().toPoint());
        const int to = ColumnOfGridCol(target.X);
        if (target.Y >= 0 && to >= 0 && to != m_moveColumn)
            m_columns.Move(m_moveColumn, to);
        m_moveColumn = -1;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // With Ctrl the press was meant for sizing or moving a column, so the release is not reported
    // as a click.
    if ((event->modifiers() & Qt::ControlModifier) && (m_options & dgColumnResize))
        return;
    const TGridCoord cell = MouseCoord(event->position().toPoint());
    if (cell.X < 0 || cell.Y < 0)
        return;
    if (cell.X < FixedCols() && cell.Y < FixedRows())
        TopLeftClick();
    else if (cell.X < FixedCols())
        IndicatorsClick();
    else if (cell.Y < FixedRows())
        TitlesClick(m_columns[ColumnOfGridCol(cell.X)], event->modifiers());
    else
        CellsClick();
}

void TOstraDevDbGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const TGridCoord cell = MouseCoord(pos);
    const int column = ColumnOfGridCol(cell.X);
    const bool titleCell = cell.Y == 0 && FixedRows() > 0 && column >= 0;

    if (m_resizeColumn >= 0 && (event->buttons() & Qt::LeftButton)) {
        TOstraDevColumn* sized = m_columns[m_resizeColumn];
        // Set before the width, since SetWidth can lead straight to fitColumns, which would
        // otherwise take the width away again.
        sized->m_sizedByUser = true;
        // Reckoned from the width and position at the press and not from step to step, so the edge
        // stays with the pointer even after the lower limit of 1 was reached.
        sized->SetWidth(std::max(1, m_resizeStartWidth + pos.x() - m_resizeStartX));
        return;
    }

    const bool hand = (titleCell && SortByTitleClick && m_columns[column]->SortState() != ssNoSorting) ||
                      (cell.X == 0 && cell.Y == 0 && m_topLeftMenuEnabled && FixedRows() && FixedCols());
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);

    if (m_titleOptions & (dgTitleNameHints | dgTitleSortHints | dgTitleDescHints)) {
        const QString hint = titleCell ? TitleHint(*m_columns[column]) : QString();
        // Compared with the last hint, so the tip is not opened again with each move inside the
        // same title.
        if (hint != m_currentHint) {
            m_currentHint = hint;
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(event->globalPosition().toPoint(), hint, viewport());
        }
    }

    // The pressed look ends when the pointer leaves the title, and passes to the next title while
    // the left button is still held.
    if (m_titleClickCol >= 0 && (cell.Y != 0 || cell.X != m_titleClickCol)) {
        setPressedTitle(-1);
        if (cell.Y == 0 && (event->buttons() & Qt::LeftButton))
            setPressedTitle(cell.X);
    }
}

// Joins the parts switched on, each on a line of its own. With names and sort hints on, a column
// of rank 1 sorted upwards shows its caption and below it "(sortiert, 2. Rang, aufsteigend)",
// since ranks count from 0 inside and from 1 in the text.
QString TOstraDevDbGrid::TitleHint(const TOstraDevColumn& column) const
{
    QString hint;
    const bool names = m_titleOptions & dgTitleNameHints;
    const bool descs = m_titleOptions & dgTitleDescHints;
    if (names)
        hint += column.TitleCaption();
    if (descs) {
        if (names)
            hint += QLatin1Char('\n');
        hint += column.Description;
    }
    if ((m_titleOptions & dgTitleSortHints) && m_sortLayout != slHidden && column.SortIndex() >= 0) {
        if (names || descs)
            hint += QLatin1Char('\n');
        hint += QStringLiteral("(sortiert");
        if (m_sortLayout == slSymbolAndIndex)
            hint += QStringLiteral(", ") + QString::number(column.SortIndex() + 1) + QStringLiteral(". Rang");
        if (column.SortState() == ssAscending)
            hint += QStringLiteral(", aufsteigend");
        else if (column.SortState() == ssDescending)
            hint += QStringLiteral(", absteigend");
        hint += QLatin1Char(')');
    }
    return hint;
}

bool TOstraDevDbGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Title hints are shown by the mouse move; a cut cell shows its whole text.
        const auto* help = static_cast<QHelpEvent*>(event);
        const TGridCoord cell = MouseCoord(help->pos());
        if (cell.Y >= FixedRows() && cell.X >= FixedCols()) {
            const QString hint = CellHint(ModelRowOfGridRow(cell.Y), ColumnOfGridCol(cell.X));
            // The tip is given the rectangle of its cell, so Qt takes it away once the pointer
            // leaves the cell.
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, viewport(), CellRect(cell.X, cell.Y));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TOstraDevDbGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        ShowTopLeftMenu();
        return;
    }
    QAbstractScrollArea::contextMenuEvent(event);
}

void TOstraDevDbGrid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Keys of the number block carry an extra modifier; without removing it, they would fail the
    // comparisons with NoModifier.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        ShowTopLeftMenu();
        return;
    }
    TOstraDevColumn* selected = SelectedColumn();
    if (mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        selected && selected->IsCheckBox()) {
        // The key still runs on into the switch below, but CanEditShow refuses a check box column,
        // so a space does not open the editor there.
        selected->CheckBoxToggle();
        SetEditorMode(false);
        viewport()->repaint();
    }
    // Alt+Down and F4 open the editor and drop its list down when the column has one (the screen
    // may fill it only as the editor shows).
    if (((key == Qt::Key_Down && mods == Qt::AltModifier) || (key == Qt::Key_F4 && mods == Qt::NoModifier)) &&
        CanEditShow()) {
        SetEditorMode(true);
        if (EditorMode())
            m_editor->DropDown();
        return;
    }
    TDataSet* ds = DataSet();
    const bool active = ds && m_link->Active();
    // Steps over hidden columns and stays at the start when none is found. Home and End start just
    // outside the range, at -1 and Count(), so the first and last column are looked at too.
    auto nextVisible = [this](int from, int step) {
        for (int i = from + step; i >= 0 && i < m_columns.Count(); i += step)
            if (m_columns[i]->Visible())
                return i;
        return from;
    };
    switch (key) {
    case Qt::Key_Up:
        if (active)
            ds->Prior();
        break;
    case Qt::Key_Down:
        if (active)
            ds->Next();
        break;
    case Qt::Key_PageUp:
        if (active)
            ds->MoveBy(-VisibleDataRows());
        break;
    case Qt::Key_PageDown:
        if (active)
            ds->MoveBy(VisibleDataRows());
        break;
    case Qt::Key_Home:
        // Ctrl with Home or End moves between records, without it the keys move between columns.
        if (mods & Qt::ControlModifier) {
            if (active)
                ds->First();
        } else {
            SetSelectedIndex(nextVisible(-1, 1));
        }
        break;
    case Qt::Key_End:
        if (mods & Qt::ControlModifier) {
            if (active)
                ds->Last();
        } else {
            SetSelectedIndex(nextVisible(m_columns.Count(), -1));
        }
        break;
    case Qt::Key_Left:
        SetSelectedIndex(nextVisible(m_selectedIndex, -1));
        break;
    case Qt::Key_Right:
        SetSelectedIndex(nextVisible(m_selectedIndex, 1));
        break;
    case Qt::Key_Tab:
        // Without dgTabs the key goes to the base class, so it can leave the grid as in other
        // widgets.
        if (m_options & dgTabs)
            SetSelectedIndex(nextVisible(m_selectedIndex, 1));
        else
            QAbstractScrollArea::keyPressEvent(event);
        break;
    case Qt::Key_Backtab:
        if (m_options & dgTabs)
            SetSelectedIndex(nextVisible(m_selectedIndex, -1));
        else
            QAbstractScrollArea::keyPressEvent(event);
        break;
    case Qt::Key_F2:
        SetEditorMode(true);
        break;
    case Qt::Key_Escape:
        // One Escape closes the editor; only when none is open does it cancel the edit or insert
        // of the record.
        if (EditorMode())
            SetEditorMode(false);
        else if (active && (ds->State() == dsEdit || ds->State() == dsInsert))
            ds->Cancel();
        break;
    default: {
        // A typed character starts the editor with it in place of the cell's text.
        const QString text = event->text();
        const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                               !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (printable && !EditorMode() && CanEditShow()) {
            SetEditorMode(true);
            // OnEditorShow may have refused the editor; the key then goes on to the base class.
            if (EditorMode()) {
                m_editor->TypeOver(text);
                return;
            }
        }
        QAbstractScrollArea::keyPressEvent(event);
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------------
// Region events

void TOstraDevDbGrid::TopLeftClick()
{
    // The handler runs before the menu, so whatever it changes is in place when the menu opens.
    if (OnTopLeftClick)
        OnTopLeftClick(this);
    ShowTopLeftMenu();
}

void TOstraDevDbGrid::TopLeftDblClick()
{
    // The region events from here on call their handler when one is set and do nothing else.
    if (OnTopLeftDblClick)
        OnTopLeftDblClick(this);
}

void TOstraDevDbGrid::IndicatorsClick()
{
    if (OnIndicatorsClick)
        OnIndicatorsClick(this);
}

void TOstraDevDbGrid::IndicatorsDblClick()
{
    if (OnIndicatorsDblClick)
        OnIndicatorsDblClick(this);
}

void TOstraDevDbGrid::CellsDblClick()
{
    if (OnCellsDblClick)
        OnCellsDblClick(this);
}

void TOstraDevDbGrid::TitlesDblClick()
{
    if (OnTitlesDblClick)
        OnTitlesDblClick(this);
}

void TOstraDevDbGrid::CellsClick()
{
    if (OnCellsClick)
        OnCellsClick(this);
}

// Gets the selected column, which the first press of the double click has already set; mouseDown
// calls it before CellsDblClick.
void TOstraDevDbGrid::CellDblClick(TOstraDevColumn* Column)
{
    if (OnCellDblClick)
        OnCellDblClick(this, Column);
}

// Gets the column of the title that was hit, which need not be the selected one, as a click on a
// title does not change the selection.
void TOstraDevDbGrid::TitleDblClick(TOstraDevColumn* Column)
{
    if (OnTitleDblClick)
        OnTitleDblClick(this, Column);
}

void TOstraDevDbGrid::DoDrawDataCell(const QRect& Rect, TField* Field, TGridDrawState State)
{
    if (OnDrawDataCell)
        OnDrawDataCell(this, Rect, Field, State);
}

void TOstraDevDbGrid::DoDrawColumnCell(const QRect& Rect, int DataCol, TOstraDevColumn* Column,
                                       TGridDrawState State)
{
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, Rect, DataCol, Column, State);
}
