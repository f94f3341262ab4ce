#pragma once

// Windows as a workstation's window manager stacks them. The offscreen platform of the tests
// shows every window at once, stacks none above another and hands input to the window it is
// addressed to, so it cannot show a window that comes up below another one. A test that depends
// on that starts a private Xvfb display with a small window manager (openbox) on it and runs one
// disabled case of its own executable there again, Qt on the xcb platform (TWmDisplay). That case
// looks at the windows through X and moves and clicks the pointer through the XTest extension,
// as a mouse would (TXDisplay).

#include "support/workerprocess.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

class QProcess;
class QWidget;
struct xcb_connection_t;

class TWmDisplay
{
public:
    // Starts the display with a screen of the given size and the window manager; returns once the
    // manager has taken the screen and manages the windows mapped on it (or a few seconds have
    // passed: Error() then says what is missing).
    explicit TWmDisplay(QSize Screen = QSize(1280, 1024));
    ~TWmDisplay();
    TWmDisplay(const TWmDisplay&) = delete;
    TWmDisplay& operator=(const TWmDisplay&) = delete;

    // Empty once the display and its window manager are up.
    QString Error() const { return m_error; }
    // The display's name (":N").
    QString Name() const { return m_name; }
    // Runs the disabled case Case ("Suite.DISABLED_Name") of this executable on the display.
    TWorkerRun Run(const QString& Case, int TimeoutMs = 60000) const;

private:
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_manager;
    QString m_name;
    QString m_error;
};

// Runs Case on a display of its own with a window manager; a failure to start the display or a
// failing case fails the calling test with the case's output.
void RunOnWmDisplay(const QString& Case, QSize Screen = QSize(1280, 1024));

// In a case started by RunOnWmDisplay: the X server of the display, through a connection of its
// own. Windows are named by their widgets (the top-level window of each).
class TXDisplay
{
public:
    TXDisplay();
    ~TXDisplay();
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

    // False when the case does not run on an X display (not started by RunOnWmDisplay).
    bool Connected() const { return m_connection != nullptr; }
    // The place of the widget's window in the stacking order of the screen (0 the lowest, as the
    // window manager stacks its frames); -1 while the window is not viewable.
    int StackingIndex(const QWidget* Widget) const;
    // Whether the window manager stacks Upper's window above Lower's, both viewable.
    bool Above(const QWidget* Upper, const QWidget* Lower) const;
    // The window that the widget's window declares itself transient for (WM_TRANSIENT_FOR); 0 for
    // none.
    quint32 TransientFor(const QWidget* Widget) const;
    // The native window of the widget's top-level window; 0 while it has none.
    static quint32 WindowOf(const QWidget* Widget);
    // Where a point of the widget lies on the screen, as the X server has placed its window.
    QPoint ToScreen(const QWidget* Widget, QPoint Local) const;
    // The frame the window manager has put around the widget's window, on the screen: the
    // window with its decoration; empty while the window has none.
    QRect FrameOf(const QWidget* Widget) const;

    // A window of another program put on the screen, brought to the front and given the input
    // focus, as the user chooses it in the task bar, so that no window of this one is active or
    // above it; false when the window manager has not done so within WaitMs. The keys typed into
    // it are the other program's (KeysOfAnotherProgram). Needs no widget: may be called from
    // another thread.
    bool FocusAnotherProgram(int WaitMs);
    // The keys (X keysyms) the other program's window has received so far, in order.
    QList<quint32> KeysOfAnotherProgram();
    // Whether the input focus lies on the widget's window.
    bool HasTheFocus(const QWidget* Widget) const;
    // Whether the input focus lies on the other program's window.
    bool AnotherProgramHasTheFocus() const;
    // Whether the window manager stacks the other program's window above the widget's window.
    bool AnotherProgramAbove(const QWidget* Lower) const;

    // Whether the widget's window asks for the user's attention (_NET_WM_STATE_DEMANDS_ATTENTION),
    // as a task bar shows it.
    bool DemandsAttention(const QWidget* Widget) const;
    // Hands the widget's window a request for its activation (_NET_ACTIVE_WINDOW from an
    // application) as Qt sees its own go by to the window manager, which sees nothing of it.
    void ActivationRequestSeenBy(const QWidget* Widget) const;
    // How wide the window manager has drawn the title into the title bar of the widget's window:
    // the pixels from the first to the last one of the text; 0 while the bar shows none.
    int TitleTextWidth(const QWidget* Widget) const;

    // A key pressed and let go through XTest (an X keysym: 0xff0d Return), delivered to whichever
    // window has the input focus, while the keys Held (Control_L, Shift_L) are held down; returns
    // once the server has taken it.
    void PressKey(quint32 Keysym, const QList<quint32>& Held = {});

    // The pointer, moved and pressed through XTest; each returns once the server has taken it.
    void Click(const QWidget* Widget, QPoint Local);
    // Whether a click at that point of the widget reaches the widget's window: no other window,
    // nor one on its way off the screen, lies above it there.
    bool OnTopAt(const QWidget* Widget, QPoint Local) const;
    // Clicks there once the widget's window is on top at that point, as a user waits for a window
    // that closes to be gone; false, and no click, when it is not within WaitMs.
    bool ClickOnTop(const QWidget* Widget, QPoint Local, int WaitMs);
    // Presses at the first point, moves through the others and lets go at the last.
    void Stroke(const QWidget* Widget, const QList<QPoint>& Local);

private:
    // Whether the window's frame is the highest window on the screen that the manager stacks.
    bool onTop(quint32 Window) const;
    // The key code that gives the keysym; 0 for none.
    quint8 keyCode(quint32 Keysym) const;
    void moveTo(QPoint Screen);
    void button(bool Press);
    void sync() const;
    // The root's child that holds the window: the manager's frame around it, or the window.
    quint32 frameWindow(quint32 Window) const;
    int stackingIndex(quint32 Window) const;
    // The window of the title bar in which the manager draws the title: the widest one inside
    // the bar above the window.
    quint32 titleLabel(quint32 Window) const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_other = 0;
    QList<quint32> m_otherKeys;
};
