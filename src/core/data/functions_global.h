#pragma once

#include "components/painting.h"
#include "platform/colors.h"
#include "platform/datetime.h"
#include "platform/money.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QLineEdit;
class QObject;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TDBCheckBox;
class TStatusBar;

// Conversions and texts. A missing date or time reads "k.A.".
double CentToEuro(int Cents);
// Card validity "MMYY": the last moment of that month; a bad month counts as 1, a bad year as
// 0, and years below 70 are 20yy.
TDateTime MMYYToEndOfMonth(const QString& Text);
// "DDMMYYYY": NaN when a part is no number; an impossible date raises EConvertError.
TDateTime DDMMYYYYToDate(const QString& Text);
QString DateToStrKA(TDateTime Date);
// Short: hours and minutes.
QString TimeToStrKA(bool Short, TDateTime Time);
// Bits 1 to 7 stand for Sunday to Saturday.
QString WeekdayMaskToText(int Mask);
// Appends Item after "," (", " WithSpace) unless List is empty; true when List was empty.
bool AppendToCommaList(QString& List, const QString& Item, bool WithSpace);
bool IsBlankText(const QString& Text);
// Removes the first entry equal to S, regardless of case.
void RemoveFromStringList(QStringList& List, const QString& S);
bool IsValidStatusergaenzung(const QString& Text);
// Accepts a prescription or contract key, else raises "Ungültiger Key: " and the key literal.
bool CheckRecordKey(const QString& Key);
bool IsBitSet(quint32 Mask, int N);
// NaN entries are skipped; only values above 0 can be the maximum; an extreme nobody reached
// gives index -1 and NaN. Always true.
bool FindMinMax(const QList<double>& Values, int& MinIndex, double& MinValue, int& MaxIndex,
                double& MaxValue);
// "major.minor.release.build" of the running program, empty when it has no version.
QString GetProgramVersion();
// Milliseconds since the system started.
qint64 GetTickCountValue();

// Colours; system colours are resolved first.
// MixColors comes from the painting helpers.
// Each channel averaged with the grey Level (255: half-way to white).
TColor LightenColor(TColor A, int Level);

// UI utilities.
void SetControlsDisabled(bool Disable, const QList<QWidget*>& Controls);
// Shows, raises and focuses every widget from Root down to Control; true when Control ends up
// as the focus of its window.
bool ShowAndFocusControl(QWidget* Control, QWidget* Root);
class TOstraDevDbDateTimePicker;
// Shows the picker's date as its calendar week ("KW:1 2025"), following later changes of the date.
void SetPickerWeekFormat(TOstraDevDbDateTimePicker* Picker);
void ProcessPendingMessages();
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
// Only the modifier keys can be asked.
bool IsKeyDown(int VirtualKey);
bool IsCtrlDown();
bool OpenMailClient(const QString& Address, bool ShowError);
// Deletes a folder with everything below it, or a file. Refuses an empty path, the root, the
// home folder and any folder above it.
bool DeleteDirectory(const QString& Path);
// The marker file that makes a workstation a developer's one.
QString DevMarkerFileName();
// Shows Text only on developer workstations (tested once per run).
void DevMessage(const QString& Text);
// While the edit is empty, a typed a-z or ä, ö, ü becomes its capital.
void CapitalizeFirstKey(QLineEdit* Edit, QChar& Key);

// Data check boxes sharing one integer field, whose current value is Mask: the n-th named box
// below Owner toggles the bit Base shifted left by n. A name without a box is reported unless it
// is "dummy".
void BindBitmaskCheckBoxes(QObject* Owner, int Mask, int Base, const QStringList& Names);
// Sets the box and writes its value into the field without firing the box's OnClick or the
// field's OnChange; the dataset is put into edit state when needed and allowed.
void SetDBCheckBoxQuiet(TDBCheckBox* Box, bool Checked);
void CheckDBCheckBoxQuiet(TDBCheckBox* Box);
void UncheckDBCheckBoxQuiet(TDBCheckBox* Box);
// Unbinds every data control below Root (edits, memos, check boxes, radio groups, combo and
// lookup boxes, labels, date pickers, grids) from its data and list sources: a frame whose data
// sources are members goes before its child controls.
void DetachDataControls(QWidget* Root);
// Shows Text in panel Index, lets the window repaint and then waits; nothing for a missing bar
// or panel.
void ShowStatusText(TStatusBar* StatusBar, int Index, const QString& Text, int Milliseconds);
// Direction 2 moves the current item one up, 3 one down, among its siblings; it stays current,
// selected and visible, and the other item keeps its own selection. Nothing while an item is
// being edited or without a current item.
void MoveListViewItem(QTreeWidget* ListView, int Direction);
// The action a navigation node runs is kept in its data (column 0, this role).
inline constexpr int TreeNodeActionRole = Qt::UserRole;
void SetTreeNodeAction(QTreeWidgetItem* Node, QAction* Action);
QAction* TreeNodeAction(const QTreeWidgetItem* Node);
// Mode 1: the node under the mouse cursor, mode 2: the current node; its action, if any, is
// triggered.
void ExecuteTreeNodeAction(QTreeWidget* TreeView, int Mode);

// Kind: 0 Besuch, 1 Kontakt, 2 Vertrag, 3 Eintrag (remark), 4 Kurszuordnung. With the right asks
// for confirmation, without it says so; true only when the user confirmed.
bool ConfirmDelete(int Kind, bool HasRight);
// The program's one answer for a function that is not built yet: "Noch nicht verfügbar!", or,
// with the function's name, that name in quotes followed by " ist noch nicht verfügbar!".
void ShowNochNichtVerfuegbar(const QString& Funktion = QString());
// Asks the user to type a random four-digit code; true only for a match.
bool ConfirmByCode(const QString& Caption, const QString& Prompt);
