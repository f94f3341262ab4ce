#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

class QFont;
class QLineEdit;
class QWidget;

// The program's smallest screen is 1024 x 768. Windows are laid out for it with the decoration a
// window manager puts around them: a title bar of 30 and borders of 8 pixels, until the manager
// names a larger one of its own.
inline constexpr QSize SmallestScreen{1024, 768};
inline constexpr QMargins PlannedWindowFrame{8, 30, 8, 8};

// The decoration around a top-level window: the one its window manager reports, at least the
// planned one; none for a window without a frame.
QMargins WindowFrame(const QWidget* Window);

// Where a window with the outer rectangle Frame goes inside Area: as large as before where it
// fits, else as large as Area (never below MinimumFrame), and moved inside Area; a window larger
// than Area keeps its top left corner, and so its title bar, inside.
QRect FitFrameIntoArea(const QRect& Frame, const QRect& Area, QSize MinimumFrame);

// Shrinks a top-level window (never below its minimum size) until it fits with its frame into the
// available geometry of its screen, and moves it inside. The application does this for every
// window as it is shown; a window that is maximized or full screen is left to the window manager.
void FitWindowToScreen(QWidget* Window);

// A window with a fixed border keeps the size it opens with, fitted to its screen: the user does
// not resize it, and a window manager draws no resize handle along its lower edge. It grows only
// when its content needs more room.
void SetFixedBorder(QWidget* Window);

// The minimum size of a top-level window with its frame: its own minimum size is that less its
// frame, followed as the window manager reports the frame.
void SetMinimumFrameSize(QWidget* Window, QSize FrameSize);

// The one line a list cell paints of a value: a line break (CR LF as one) and every other control
// character as a blank (a U+009C, a Windows-1252 "oe" read as Latin-1, is no separator of length
// variants there), the blanks after the text left out (those before it indent it). Painting, measuring and the hint of a cut
// cell all start from it.
QString ShownLine(const QString& Value);

// How wide Text is drawn on one line in Font, laid out as painting lays it out: the whole text
// (QFontMetrics stops at a U+009C, taking it for a separator of length variants), a soft hyphen at
// its end drawn as a hyphen. The one measure of a painted value, for grids and fields alike.
int ShownTextWidth(const QFont& Font, const QString& Text);

// Text as it is painted into Room pixels: whole when ShownTextWidth finds room for it, else as
// many of its characters as fit before "…".
QString ElidedShownText(const QFont& Font, const QString& Text, int Room);

// How wide a line edit draws its value: the text it shows (a control character such as a pasted
// line break as a blank, a password as its mask) in its font, measured by ShownTextWidth. The one
// measure of a field's value, for the fields that grow with it and for the check that every field
// shows its value whole.
int LineEditTextWidth(const QLineEdit* Edit);

// A field whose value is a text of any length the program fills in (a path, a server): it is at
// least Minimum pixels wide and grows with its text, up to Maximum, so that it shows the whole value.
void WidenLineEditToItsText(QLineEdit* Edit, int Minimum, int Maximum);

// The width a window needs for its whole title: window managers cut a title their title bar has no
// room for ("Inform… Quorvel"). The title as the window system shows it (Qt adds the application's
// display name) in the bold face of the window's font, as title bars draw it, with room for the
// window's icon and buttons on either side, as managers that centre the title keep; at most the
// width of its screen less its frame.
int TitleBarWidth(const QWidget* Window);
// A window at least TitleBarWidth wide, now and whenever its title changes.
void WidenToItsTitle(QWidget* Window);
