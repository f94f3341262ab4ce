/*
 * Collects free helper functions for the whole program: conversions of dates, masks and colours,
 * checks of texts and keys, handling of Qt widgets and data-bound controls, and small confirmation
 * dialogs. Most of them work only on their arguments and can be called in any order. Exceptions
 * are DevMessage, which remembers its first check for the run, and the tree functions, where
 * SetTreeNodeAction stores the action that ExecuteTreeNodeAction later triggers. The functions
 * that touch widgets must run in the GUI thread, as Qt requires.
 */
#include "core/data/functions_global.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"

#include "core/data/sqlhelpers.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/statusbar.h"
#include "platform/sysutils.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>

double CentToEuro(int Cents)
{
    return Cents * 0.01;
}

// An unreadable or impossible month counts as 1 and an unreadable year as 0, so bad input still
// gives a date. "0226" becomes the end of February 2026.
TDateTime MMYYToEndOfMonth(const QString& Text)
{
    int month = 0;
    if (!TryStrToInt(Text.mid(0, 2), month) || month < 1 || month > 12)
        month = 1;
    int year = 0;
    if (!TryStrToInt(Text.mid(2, 2), year) || year < 0 || year > 99)
        year = 0;
    // Two-digit years below 70 belong to 2000, the others to 1900: 69 is 2069 and 70 is 1970.
    year += year < 70 ? 2000 : 1900;
    return EndOfTheMonth(EncodeDate(year, month, 1));
}

// Reads fixed positions, so "24122025" is 24 December 2025. A part that is not a number gives
// NullDate; numeric parts go to EncodeDate without a range check here.
TDateTime DDMMYYYYToDate(const QString& Text)
{
    int day = 0;
    int month = 0;
    int year = 0;
    if (!TryStrToInt(Text.mid(0, 2), day) || !TryStrToInt(Text.mid(2, 2), month) ||
        !TryStrToInt(Text.mid(4, 4), year))
        return NullDate;
    return EncodeDate(year, month, day);
}

QString DateToStrKA(TDateTime Date)
{
    return IsNullDate(Date) ? QStringLiteral("k.A.") : DateToStr(Date);
}

QString TimeToStrKA(bool Short, TDateTime Time)
{
    if (IsNullDate(Time))
        return QStringLiteral("k.A.");
    // In this format "nn" stands for minutes, because "mm" means the month.
    return Short ? FormatDateTime(QStringLiteral("hh:nn"), Time) : TimeToStr(Time);
}

// Bits 1 to 7 stand for Sunday to Saturday, and bit 0 names no day. The fixed texts match whole
// masks only: 124 is 4+8+16+32+64, Monday to Friday, while 131 (128+2+1) and 195 (128+64+2+1)
// include bit 0. Other masks are listed day by day, so 20 gives "Mo , Mi ".
QString WeekdayMaskToText(int Mask)
{
    if (Mask < 0 || Mask > 255)
        return QStringLiteral("!interner Fehler WT!");
    switch (Mask) {
    case 0:
        return QString();
    case 124:
        return QStringLiteral("Montag bis Freitag");
    case 131:
        return QStringLiteral("Wochenende");
    case 195:
        return QStringLiteral("Freitag bis Sonntag");
    default:
        break;
    }
    static const char* const names[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    QString text;
    for (int bit = 1; bit <= 7; ++bit) {
        if (Mask & (1 << bit))
            AppendToCommaList(text, QLatin1String(names[bit - 1]) + QLatin1Char(' '), true);
    }
    return text;
}

// The result tells whether the list was empty before. An empty first item leaves the list empty,
// so the next one gets no comma either.
bool AppendToCommaList(QString& List, const QString& Item, bool WithSpace)
{
    const bool wasEmpty = List.isEmpty();
    if (!wasEmpty)
        List += WithSpace ? QStringLiteral(", ") : QStringLiteral(",");
    List += Item;
    return wasEmpty;
}

// Control characters count as blank like the space does, and an empty text is blank too. A
// non-breaking space is not.
bool IsBlankText(const QString& Text)
{
    for (const QChar c : Text) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

// Removes the first match only, ignoring case; later duplicates stay.
void RemoveFromStringList(QStringList& List, const QString& S)
{
    for (qsizetype n = 0; n < List.size(); ++n) {
        if (List.at(n).compare(S, Qt::CaseInsensitive) == 0) {
            List.removeAt(n);
            return;
        }
    }
}

// Accepts exactly one character from the list, and case matters: "a" is refused although "A" is
// allowed.
bool IsValidStatusergaenzung(const QString& Text)
{
    return Text.size() == 1 && QStringLiteral("0146789ACDEFKLMNPSX").contains(Text.at(0));
}

// Never returns false: an invalid key throws. A key has ten characters, two for the prefix and
// eight for a number. P, R, F or E must be followed by R, and V by G; other first characters leave
// the second unchecked. "PR00000042" passes and "PG00000042" throws.
bool CheckRecordKey(const QString& Key)
{
    bool valid = Key.size() == 10;
    if (valid) {
        const QChar first = Key.at(0);
        const QChar second = Key.at(1);
        if (QStringLiteral("PRFE").contains(first))
            valid = second == QLatin1Char('R');
        else if (first == QLatin1Char('V'))
            valid = second == QLatin1Char('G');
    }
    if (valid) {
        int number = -1;
        valid = TryStrToInt(Key.mid(2), number) && number >= 0 && number <= 99999999;
    }
    if (!valid)
        throw Exception(QStringLiteral("Ungültiger Key: ") + sqlfString(Key, true));
    return true;
}

bool IsBitSet(quint32 Mask, int N)
{
    // The range check comes first because shifting a 32-bit value by 32 or more, or by a negative
    // count, is undefined.
    return N >= 0 && N < 32 && (Mask & (quint32(1) << N)) != 0;
}

// NaN entries are skipped, and among equal values the first index wins: {3, NaN, 3, 7} gives
// minimum index 0 and maximum index 3. An index of -1 together with a NaN value means nothing was
// found, so callers must check the index, as the result is always true.
bool FindMinMax(const QList<double>& Values, int& MinIndex, double& MinValue, int& MaxIndex, double& MaxValue)
{
    MinIndex = -1;
    MaxIndex = -1;
    MinValue = std::numeric_limits<double>::infinity();
    MaxValue = 0;
    for (int n = 0; n < int(Values.size()); ++n) {
        const double value = Values.at(n);
        if (std::isnan(value))
            continue;
        if (value < MinValue) {
            MinValue = value;
            MinIndex = n;
        }
        if (value > MaxValue) {
            MaxValue = value;
            MaxIndex = n;
        }
    }
    if (MinIndex < 0)
        MinValue = std::numeric_limits<double>::quiet_NaN();
    if (MaxIndex < 0)
        MaxValue = std::numeric_limits<double>::quiet_NaN();
    return true;
}

QString GetProgramVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        return QString();
    QStringList parts = version.split(QLatin1Char('.'));
    QStringList numbers;
    for (int n = 0; n < 4; ++n)
        numbers << QString::number(n < parts.size() ? parts.at(n).toInt() : 0);
    return numbers.join(QLatin1Char('.'));
}

// Milliseconds since the system started, including time spent suspended, and not affected by
// changes to the wall clock. The seconds are widened to 64 bits before multiplying, so the value
// does not wrap as a 32-bit count would.
qint64 GetTickCountValue()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {

// A TColor keeps red in the lowest byte, then green, then blue: 0x336699 has red 0x99 and blue
// 0x33.
int red(TColor c)
{
    return c & 0xFF;
}
int green(TColor c)
{
    return (c >> 8) & 0xFF;
}
int blue(TColor c)
{
    return (c >> 16) & 0xFF;
}

} // namespace

// Averages each channel with Level, so red 100 at level 255 becomes 177. A level below a channel's
// value darkens it. With the level held to 0 to 255, a sum is at most 510 and its half still fits
// a byte.
TColor LightenColor(TColor A, int Level)
{
    const TColor a = ColorToRGB(A);
    const int level = qBound(0, Level, 255);
    return RGB((level + red(a)) >> 1, (level + green(a)) >> 1, (level + blue(a)) >> 1);
}

void SetControlsDisabled(bool Disable, const QList<QWidget*>& Controls)
{
    for (QWidget* control : Controls) {
        if (!control)
            continue;
        control->setEnabled(!Disable);
        control->update();
    }
}

// Collects the parents from Control up to Root, outermost first, because a widget can be visible
// and take the focus only when its parents are shown. If Root is null or not a parent, the chain
// runs up to the window. Control comes last and so ends up with the focus if it accepts it.
bool ShowAndFocusControl(QWidget* Control, QWidget* Root)
{
    if (!Control)
        return false;
    QList<QWidget*> chain;
    for (QWidget* w = Control; w; w = w->parentWidget()) {
        chain.prepend(w);
        if (w == Root)
            break;
    }
    for (QWidget* w : chain) {
        // A page of a stacked container (tab pages) comes to the front by becoming current.
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
            stack->setCurrentWidget(w);
        w->show();
        w->raise();
        if (w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
            w->setFocus();
    }
    // hasFocus() is false while the window is inactive; the second test also accepts a control
    // that will get the focus once the window is activated.
    return Control->hasFocus() || Control->window()->focusWidget() == Control;
}

void SetPickerWeekFormat(TOstraDevDbDateTimePicker* Picker)
{
    // The week and its year are the ISO week and week-year, so a week across New Year is
    // one week.
    if (Picker)
        Picker->SetKalenderansicht(true);
}

// Event handlers run inside this call, so the caller's state may have changed when it returns.
void ProcessPendingMessages()
{
    QCoreApplication::processEvents();
}

// Asks for the present state of the keyboard, not the state at the last event. Only Shift, Ctrl
// and Alt are known; other keys give false.
bool IsKeyDown(int VirtualKey)
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    switch (VirtualKey) {
    case VK_SHIFT:
        return modifiers.testFlag(Qt::ShiftModifier);
    case VK_CONTROL:
        return modifiers.testFlag(Qt::ControlModifier);
    case VK_MENU:
        return modifiers.testFlag(Qt::AltModifier);
    default:
        return false;
    }
}

bool IsCtrlDown()
{
    return IsKeyDown(VK_CONTROL);
}

bool OpenMailClient(const QString& Address, bool ShowError)
{
    bool opened = false;
    try {
        opened = QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + Address));
    } catch (...) {
        opened = false;
    }
    if (!opened && ShowError)
        MessageDlg(QStringLiteral("Das E-Mail Programm konnte nicht gestartet werden!"), mtError, mbOK);
    return opened;
}

// Removes a folder with its contents, or a single file. A blank or missing path gives false. A
// symbolic link is removed itself and its target stays, even if the link points nowhere.
bool DeleteDirectory(const QString& Path)
{
    if (Path.trimmed().isEmpty())
        return false;
    const QFileInfo info(Path);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (info.isDir() && !info.isSymLink()) {
        // Canonical paths resolve links, so the comparison below sees the real locations. With the
        // home folder /home/x, both /home/x and /home are refused.
        const QString target = QDir(info.canonicalFilePath()).absolutePath();
        const QString home = QDir(QDir::homePath()).canonicalPath();
        // The root, the home folder and the folders above it hold far more than any caller means.
        if (QDir(target).isRoot() || home == target || home.startsWith(target + QLatin1Char('/')))
            return false;
        return QDir(target).removeRecursively();
    }
    return QFile::remove(info.absoluteFilePath());
}

QString DevMarkerFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/OstraDevelop/develop.login");
}

void DevMessage(const QString& Text)
{
    // The marker file is looked up once per run, so creating or deleting it takes effect only
    // after a restart.
    static std::optional<bool> developer;
    if (!developer)
        developer = QFile::exists(DevMarkerFileName());
    if (*developer)
        ShowMessage(Text);
}

// Changes the typed key in place before the edit receives it, and only while the edit is empty.
// The three codes are ä, ö and ü.
void CapitalizeFirstKey(QLineEdit* Edit, QChar& Key)
{
    if (!Edit || !Edit->text().isEmpty())
        return;
    if ((Key >= QLatin1Char('a') && Key <= QLatin1Char('z')) || Key == QChar(0xE4) || Key == QChar(0xF6) ||
        Key == QChar(0xFC))
        Key = Key.toUpper();
}

// The name at position n belongs to the bit Base << n. Each box gets the complete mask as its
// value, once with its bit and once without: with Mask 5, Base 1 and n = 1 these are "7" and "5".
// The other bits are fixed at the time of the call, so the boxes must be bound again when the mask
// changes. The name "dummy" leaves a position out without a message.
void BindBitmaskCheckBoxes(QObject* Owner, int Mask, int Base, const QStringList& Names)
{
    const QList<TDBCheckBox*> boxes = Owner ? Owner->findChildren<TDBCheckBox*>() : QList<TDBCheckBox*>();
    for (int n = 0; n < Names.size(); ++n) {
        // Component names do not depend on case.
        TDBCheckBox* box = nullptr;
        for (TDBCheckBox* candidate : boxes) {
            if (candidate->objectName().compare(Names[n], Qt::CaseInsensitive) == 0) {
                box = candidate;
                break;
            }
        }
        if (!box) {
            if (Names[n].toLower() != QLatin1String("dummy"))
                ShowMessage(QStringLiteral("Interner Fehler: ") + QString::number(n + 1) +
                            QStringLiteral(". CheckBox existiert nicht!"));
            continue;
        }
        // Positions from 32 on get no bit, because such a shift is undefined; both values are then
        // the same.
        const quint32 bit = n < 32 ? quint32(Base) << n : 0u;
        const quint32 mask = quint32(Mask);
        box->SetValueChecked(QString::number(qint32(mask | bit)));
        box->SetValueUnchecked(QString::number(qint32(mask & ~bit)));
    }
}

// Sets the box and its field without running the box's OnClick or the field's OnChange. Without a
// field, or when editing cannot start, only the displayed state changes.
void SetDBCheckBoxQuiet(TDBCheckBox* Box, bool Checked)
{
    if (!Box)
        return;
    TField* field = Box->Field();
    // Handlers are put back however the write ends.
    struct Detached
    {
        TDBCheckBox* box;
        TField* field;
        TNotifyEvent click;
        std::function<void(TField&)> change;
        ~Detached()
        {
            box->OnClick = std::move(click);
            if (field)
                field->OnChange = std::move(change);
        }
    } detached{Box, field, std::exchange(Box->OnClick, nullptr), {}};
    if (field)
        detached.change = std::exchange(field->OnChange, nullptr);

    // Editing first: starting it may show the stored value again.
    const bool editing = field && Box->DataLink().Edit();
    Box->SetChecked(Checked);
    if (editing) {
        // The value was set by code and not by the user, so it is marked as changed before
        // UpdateRecord collects pending values from the controls.
        Box->DataLink().Modified = true;
        field->DataSet()->UpdateRecord();
    }
}

void CheckDBCheckBoxQuiet(TDBCheckBox* Box)
{
    SetDBCheckBoxQuiet(Box, true);
}

void UncheckDBCheckBoxQuiet(TDBCheckBox* Box)
{
    SetDBCheckBoxQuiet(Box, false);
}

// Pending events are processed first so that the text is painted before the wait, which blocks the
// calling thread. An index without a panel is ignored.
void ShowStatusText(TStatusBar* StatusBar, int Index, const QString& Text, int Milliseconds)
{
    if (!StatusBar || Index < 0 || Index >= StatusBar->Panels().Count())
        return;
    StatusBar->Panels()[Index].SetText(Text);
    ProcessPendingMessages();
    if (Milliseconds > 0)
        QThread::msleep(ulong(Milliseconds));
}

namespace {

// Widgets embedded in an item are lost when it is taken out of the tree, so such an item must not
// be moved.
bool isBeingEdited(const QTreeWidget* view, QTreeWidgetItem* item)
{
    for (int column = 0; column < view->columnCount(); ++column) {
        if (view->itemWidget(item, column) || view->isPersistentEditorOpen(item, column))
            return true;
    }
    return false;
}

} // namespace

// Direction 2 moves the current item up and 3 down, by one place among its siblings; other values
// do nothing. The bounds are checked before the item is taken out, so it is never left outside the
// tree.
void MoveListViewItem(QTreeWidget* ListView, int Direction)
{
    if (!ListView)
        return;
    QTreeWidgetItem* item = ListView->currentItem();
    if (!item || isBeingEdited(ListView, item))
        return;
    QTreeWidgetItem* parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : ListView->indexOfTopLevelItem(item);
    const int count = parent ? parent->childCount() : ListView->topLevelItemCount();
    const int target = Direction == 2 ? index - 1 : Direction == 3 ? index + 1 : index;
    if (target == index || target < 0 || target >= count)
        return;
    if (parent) {
        parent->takeChild(index);
        // The target index also fits after the removal: moving item 1 of three down inserts it at
        // 2, the end of the remaining two.
        parent->insertChild(target, item);
    } else {
        ListView->takeTopLevelItem(index);
        ListView->insertTopLevelItem(target, item);
    }
    // Only the moved item's own flag changes: the others keep their selection.
    ListView->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    item->setSelected(true);
    ListView->scrollToItem(item);
}

// The node stores only the pointer and does not own the action, so the action must live as long as
// the node can be triggered.
void SetTreeNodeAction(QTreeWidgetItem* Node, QAction* Action)
{
    if (Node)
        Node->setData(0, TreeNodeActionRole, QVariant::fromValue(Action));
}

QAction* TreeNodeAction(const QTreeWidgetItem* Node)
{
    return Node ? Node->data(0, TreeNodeActionRole).value<QAction*>() : nullptr;
}

// Mode 1 takes the node under the mouse pointer, mode 2 the current node. Other modes, an empty
// spot or a node without an action do nothing.
void ExecuteTreeNodeAction(QTreeWidget* TreeView, int Mode)
{
    if (!TreeView)
        return;
    QTreeWidgetItem* node = nullptr;
    if (Mode == 1)
        node = TreeView->itemAt(TreeView->viewport()->mapFromGlobal(QCursor::pos()));
    else if (Mode == 2)
        node = TreeView->currentItem();
    if (QAction* action = TreeNodeAction(node))
        action->trigger();
}

// Asks only when the user has the right; otherwise it explains the refusal and returns false. Kind
// picks the noun, and only 4 needs the feminine article: 2 asks "Diesen Vertrag löschen?".
bool ConfirmDelete(int Kind, bool HasRight)
{
    static const char* const objects[] = {"Besuch", "Kontakt", "Vertrag", "Eintrag", "Kurszuordnung"};
    Q_ASSERT(Kind >= 0 && Kind <= 4);
    // The assertion above works only in debug builds, so this check keeps the array access in
    // range in the others.
    if (Kind < 0 || Kind > 4)
        return false;
    const QString object = QLatin1String(objects[Kind]);
    const QString article = Kind == 4 ? QStringLiteral("Diese") : QStringLiteral("Diesen");
    if (!HasRight) {
        ShowMessage(QStringLiteral("Sie haben nicht die nötigen Rechte um ") + article.toLower() +
                    QLatin1Char(' ') + object + QStringLiteral(" zu löschen!"));
        return false;
    }
    return MessageDlg(article + QLatin1Char(' ') + object + QStringLiteral(" löschen?"), mtConfirmation,
                      mbYesNo) == mrYes;
}

void ShowNochNichtVerfuegbar(const QString& Funktion)
{
    MessageDlg(Funktion.isEmpty()
                   ? QStringLiteral("Noch nicht verfügbar!")
                   : QLatin1Char('"') + Funktion + QStringLiteral("\" ist noch nicht verfügbar!"),
               mtInformation, mbOK);
}

// Each round shows a new four-digit code from 0000 to 9998 that differs from the previous one. The
// input must match as text, leading zeros included. Cancelling the input or not choosing Retry
// returns false.
bool ConfirmByCode(const QString& Caption, const QString& Prompt)
{
    QString code;
    for (;;) {
        QString next;
        do {
            next = QString::asprintf("%04d", int(QRandomGenerator::global()->bounded(9999)));
        } while (next == code);
        code = next;
        QString typed;
        if (!InputQuery(Caption,
                        Prompt + QStringLiteral("\r\ngeben Sie nachfolgenden Code ein!\r\n\r\nCode: ") + code,
                        typed))
            return false;
        if (typed == code)
            return true;
        if (MessageDlg(QStringLiteral("Code nicht korrekt"), mtError, mbAbort | mbRetry) != mrRetry)
            return false;
    }
}

// Cuts the data-bound controls below Root off from their data sources, for example before those go
// away. Root itself is not touched. A new kind of data control needs its own branch here.
void DetachDataControls(QWidget* Root)
{
    if (!Root)
        return;
    for (QWidget* w : Root->findChildren<QWidget*>()) {
        if (auto* e = dynamic_cast<TDBEdit*>(w))
            e->SetDataSource(nullptr);
        else if (auto* m = dynamic_cast<TDBMemo*>(w))
            m->SetDataSource(nullptr);
        else if (auto* c = dynamic_cast<TDBLookupComboBox*>(w)) {
            // The lookup box has two links, one for its value and one for its list, and both must
            // be released.
            c->SetDataSource(nullptr);
            c->SetListSource(nullptr);
        } else if (auto* d = dynamic_cast<TDBComboBox*>(w))
            d->SetDataSource(nullptr);
        else if (auto* b = dynamic_cast<TDBCheckBox*>(w))
            b->SetDataSource(nullptr);
        else if (auto* r = dynamic_cast<TDBRadioGroup*>(w))
            r->SetDataSource(nullptr);
        else if (auto* t = dynamic_cast<TDBText*>(w))
            t->SetDataSource(nullptr);
        else if (auto* p = dynamic_cast<TOstraDevDbDateTimePicker*>(w))
            p->SetDataSource(nullptr);
        else if (auto* g = dynamic_cast<TOstraDevDbGrid*>(w))
            g->SetDataSource(nullptr);
    }
}
