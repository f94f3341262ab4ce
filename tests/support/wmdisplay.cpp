#include "support/wmdisplay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Each step of setting a display up has a patience of its own, generous for a machine busy with
// builds and other tests: a step that takes long does not eat the others' time. A display that is
// not ready within them is torn down and set up again.
constexpr int ServerStartMs = 30000;
constexpr int ManagerTakesOverMs = 30000;
constexpr int ManagerManagesMs = 30000;
constexpr int DisplayAttempts = 3;
// A case's own time grows with the machine's load, up to this many times what it was given.
constexpr double MostLoadFactor = 5.0;

// How much busier the machine is than it has processors: the one-minute load per processor, at
// least 1.
double loadFactor()
{
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    const long cpus = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    return std::clamp(load / double(cpus), 1.0, MostLoadFactor);
}

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const auto r =
        reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window manager has taken the screen: it owns the manager selection of screen 0 and has
// named its check window on the root.
bool managerUp(xcb_connection_t* c, xcb_window_t root, xcb_atom_t selection, xcb_atom_t check)
{
    const auto owner =
        reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return false;
    const auto prop =
        reply(xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return prop && xcb_get_property_value_length(prop.get()) == 4;
}

// Whether the window manager has taken the window into its care: it has put its WM_STATE on it.
bool managed(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wmState)
{
    const auto prop =
        reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 2), nullptr));
    return prop && xcb_get_property_value_length(prop.get()) > 0;
}

// Whether the manager still lists the window among the ones it manages.
bool listed(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t clientList)
{
    const auto prop = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1024), nullptr));
    if (!prop)
        return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(prop.get()));
    const int n = xcb_get_property_value_length(prop.get()) / int(sizeof(xcb_window_t));
    return std::find(windows, windows + n, window) != windows + n;
}

// openbox takes the manager selection before it reads its configuration and theme and enters its
// event loop. A window mapped in between is read from the connection by one of its calls during
// that start and stays in the queue, unmanaged and never shown, until another event wakes the
// manager: the case's first window then is never active. The display is ready once the manager
// has managed a window of its own and let it go again; meanwhile a property change on the root
// every 50 ms wakes it.
bool managerRuns(xcb_connection_t* c, xcb_window_t root, const QProcess& manager)
{
    const QDeadlineTimer deadline(ManagerManagesMs);
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t wake = atom(c, "_QV_WAKE_WINDOW_MANAGER");
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, probe);
    uint32_t pokes = 0;
    const auto waitFor = [&](const std::function<bool()>& done) {
        while (!done()) {
            if (deadline.hasExpired() || manager.state() != QProcess::Running)
                return false;
            ++pokes;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, wake, XCB_ATOM_CARDINAL, 32, 1, &pokes);
            xcb_flush(c);
            poll(nullptr, 0, 50);
        }
        return true;
    };
    const bool took = waitFor([&] { return managed(c, probe, wmState); });
    xcb_destroy_window(c, probe);
    const bool gone = took && waitFor([&] { return !listed(c, root, probe, clientList); });
    xcb_delete_property(c, root, wake);
    xcb_flush(c);
    return took && gone;
}

} // namespace

TWmDisplay::TWmDisplay(QSize Screen)
    : m_server(std::make_unique<QProcess>()), m_manager(std::make_unique<QProcess>())
{
    QDeadlineTimer deadline(ServerStartMs);
    // The server picks a free display itself and writes its number to standard output.
    m_server->setStandardErrorFile(QProcess::nullDevice());
    m_server->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(Screen.width()).arg(Screen.height()),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server->waitForStarted(int(deadline.remainingTime()))) {
        m_error =
            QStringLiteral("Xvfb does not start (scripts/setup installs it): ") + m_server->errorString();
        return;
    }
    QByteArray number;
    while (!number.contains('\n') && m_server->state() == QProcess::Running &&
           m_server->waitForReadyRead(int(deadline.remainingTime())))
        number += m_server->readAllStandardOutput();
    if (!number.contains('\n')) {
        m_error = QStringLiteral("Xvfb named no display within %1 s").arg(ServerStartMs / 1000);
        return;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    deadline = QDeadlineTimer(ManagerTakesOverMs);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    m_manager->setProcessEnvironment(env);
    m_manager->setStandardOutputFile(QProcess::nullDevice());
    m_manager->setStandardErrorFile(QProcess::nullDevice());
    m_manager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_manager->waitForStarted(int(deadline.remainingTime()))) {
        m_error =
            QStringLiteral("openbox does not start (scripts/setup installs it): ") + m_manager->errorString();
        return;
    }

    xcb_connection_t* c = xcb_connect(m_name.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        m_error = QStringLiteral("no connection to the display ") + m_name;
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t selection = atom(c, "WM_S0");
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    // The manager sets up the root's properties as it takes over: each change is a wake-up.
    bool up = false;
    while (!(up = managerUp(c, root, selection, check)) && !deadline.hasExpired() &&
           m_manager->state() == QProcess::Running) {
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, int(std::min<qint64>(deadline.remainingTime(), 100)));
        while (xcb_generic_event_t* e = xcb_poll_for_event(c))
            std::free(e);
    }
    if (!up)
        m_error = QStringLiteral("openbox did not take the display %1 within %2 s")
                      .arg(m_name)
                      .arg(ManagerTakesOverMs / 1000);
    else if (!managerRuns(c, root, *m_manager))
        m_error = QStringLiteral("openbox took the display %1 but managed no window within %2 s")
                      .arg(m_name)
                      .arg(ManagerManagesMs / 1000);
    xcb_disconnect(c);
}

TWmDisplay::~TWmDisplay()
{
    for (QProcess* p : {m_manager.get(), m_server.get()}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
}

TWorkerRun TWmDisplay::Run(const QString& Case, int TimeoutMs) const
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    proc.setProcessEnvironment(env);
    proc.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=") + Case, QStringLiteral("--gtest_also_run_disabled_tests")});
    TWorkerRun run;
    // On a busy machine the case's time is stretched by the load seen while it runs.
    QElapsedTimer clock;
    clock.start();
    double factor = loadFactor();
    while (!(run.Finished = proc.waitForFinished(1000)) && proc.state() != QProcess::NotRunning) {
        factor = std::max(factor, loadFactor());
        if (clock.elapsed() > qint64(TimeoutMs * factor))
            break;
    }
    if (!run.Finished && proc.state() == QProcess::NotRunning)
        run.Finished = true;
    if (!run.Finished)
        run.Err += QStringLiteral("\n(ended after %1 s, the load stretched the case's %2 s by %3)\n")
                       .arg(clock.elapsed() / 1000)
                       .arg(TimeoutMs / 1000)
                       .arg(factor, 0, 'f', 1);
    if (!run.Finished) {
        proc.kill();
        proc.waitForFinished(5000);
    }
    run.ExitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    run.Out = QString::fromUtf8(proc.readAllStandardOutput());
    run.Err = QString::fromUtf8(proc.readAllStandardError()) + run.Err;
    return run;
}

void RunOnWmDisplay(const QString& Case, QSize Screen)
{
    // A display that did not get ready is no fault of the case: it is set up again. Only when none
    // gets ready does the test fail, saying so.
    std::unique_ptr<TWmDisplay> display;
    QStringList errors;
    for (int attempt = 1; attempt <= DisplayAttempts && !display; ++attempt) {
        display = std::make_unique<TWmDisplay>(Screen);
        if (display->Error().isEmpty())
            break;
        errors << display->Error();
        const bool missing = display->Error().contains(QLatin1String("scripts/setup"));
        display.reset();
        if (missing)
            break;
    }
    ASSERT_TRUE(display) << "no display with a window manager got ready, the case did not run ("
                         << errors.size() << " attempts):\n"
                         << errors.join(QLatin1Char('\n')).toStdString();
    const TWorkerRun run = display->Run(Case);
    const std::string output = (run.Out + run.Err).toStdString();
    EXPECT_TRUE(run.Finished) << Case.toStdString() << " did not end in time\n" << output;
    EXPECT_EQ(run.ExitCode, 0) << output;
    EXPECT_TRUE(run.Out.contains(QLatin1String("[  PASSED  ] 1 test."))) << "the case did not run\n"
                                                                         << output;
}

TXDisplay::TXDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

TXDisplay::~TXDisplay()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 TXDisplay::WindowOf(const QWidget* Widget)
{
    // A window not created yet has no native window, and asking must not create one.
    const QWidget* top = Widget ? Widget->window() : nullptr;
    return top && top->windowHandle() ? quint32(top->winId()) : 0;
}

int TXDisplay::StackingIndex(const QWidget* Widget) const
{
    return stackingIndex(WindowOf(Widget));
}

int TXDisplay::stackingIndex(quint32 Window) const
{
    xcb_connection_t* c = m_connection;
    xcb_window_t w = Window;
    if (w == XCB_NONE)
        return -1;
    const auto attributes =
        reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return -1;
    // The manager's frame around the window is what it stacks among the root's children.
    w = frameWindow(w);
    if (w == XCB_NONE)
        return -1;
    const auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, m_root), nullptr));
    if (!tree)
        return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (children[i] == w)
            return i;
    return -1;
}

quint32 TXDisplay::frameWindow(quint32 Window) const
{
    xcb_window_t w = Window;
    for (;;) {
        const auto tree = reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, w), nullptr));
        if (!tree)
            return XCB_NONE;
        if (tree->parent == m_root)
            return w;
        w = tree->parent;
    }
}

QRect TXDisplay::FrameOf(const QWidget* Widget) const
{
    const xcb_window_t w = WindowOf(Widget) == XCB_NONE ? XCB_NONE : frameWindow(WindowOf(Widget));
    if (w == XCB_NONE)
        return {};
    const auto g = reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, w), nullptr));
    return g ? QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width) : QRect();
}

bool TXDisplay::Above(const QWidget* Upper, const QWidget* Lower) const
{
    const int upper = StackingIndex(Upper);
    const int lower = StackingIndex(Lower);
    return upper >= 0 && lower >= 0 && upper > lower;
}

quint32 TXDisplay::TransientFor(const QWidget* Widget) const
{
    xcb_connection_t* c = m_connection;
    if (WindowOf(Widget) == XCB_NONE)
        return 0;
    const auto prop = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, WindowOf(Widget), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!prop || xcb_get_property_value_length(prop.get()) != 4)
        return 0;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(prop.get()));
}

QPoint TXDisplay::ToScreen(const QWidget* Widget, QPoint Local) const
{
    const QPoint inWindow = Widget->mapTo(Widget->window(), Local);
    const auto r = reply(xcb_translate_coordinates_reply(
        m_connection,
        xcb_translate_coordinates(m_connection, WindowOf(Widget), m_root, int16_t(inWindow.x()),
                                  int16_t(inWindow.y())),
        nullptr));
    return r ? QPoint(r->dst_x, r->dst_y) : QPoint(-1, -1);
}

bool TXDisplay::FocusAnotherProgram(int WaitMs)
{
    xcb_connection_t* c = m_connection;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(c, w);
    m_other = w;
    m_otherKeys.clear();
    const QDeadlineTimer deadline(WaitMs);
    for (;;) {
        const auto attributes =
            reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            break;
        if (deadline.hasExpired())
            return false;
        poll(nullptr, 0, 10);
    }
    // As the user brings a program to the front from the task bar: the manager is asked to
    // activate the window (a request of a pager, which it does not refuse), and raises and focuses
    // it. A window just mapped beside another one the user has worked in may be placed below it;
    // it is the program's once it has the focus and lies above every window of this one.
    xcb_client_message_event_t activate{};
    activate.response_type = XCB_CLIENT_MESSAGE;
    activate.format = 32;
    activate.window = w;
    activate.type = atom(c, "_NET_ACTIVE_WINDOW");
    constexpr uint32_t FromAPager = 2;
    activate.data.data32[0] = FromAPager;
    activate.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&activate));
    sync();
    for (;;) {
        if (AnotherProgramHasTheFocus() && onTop(w))
            return true;
        if (deadline.hasExpired())
            return false;
        poll(nullptr, 0, 10);
    }
}

bool TXDisplay::onTop(quint32 Window) const
{
    xcb_connection_t* c = m_connection;
    const xcb_window_t frame = frameWindow(Window);
    const auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, m_root), nullptr));
    if (frame == XCB_NONE || !tree)
        return false;
    // From the top down, the first window shown that the manager stacks (pop-ups and the
    // manager's own windows stack themselves).
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        const auto attributes =
            reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect)
            continue;
        return children[i] == frame;
    }
    return false;
}

QList<quint32> TXDisplay::KeysOfAnotherProgram()
{
    xcb_connection_t* c = m_connection;
    sync();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto mapping = reply(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(e);
        if ((e->response_type & 0x7f) == XCB_KEY_PRESS && key->event == m_other && mapping)
            m_otherKeys.append(xcb_get_keyboard_mapping_keysyms(
                mapping.get())[(key->detail - setup->min_keycode) * mapping->keysyms_per_keycode]);
        std::free(e);
    }
    return m_otherKeys;
}

bool TXDisplay::HasTheFocus(const QWidget* Widget) const
{
    const auto focus =
        reply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return focus && WindowOf(Widget) != XCB_NONE && focus->focus == WindowOf(Widget);
}

bool TXDisplay::AnotherProgramHasTheFocus() const
{
    const auto focus =
        reply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return m_other != XCB_NONE && focus && focus->focus == m_other;
}

bool TXDisplay::AnotherProgramAbove(const QWidget* Lower) const
{
    const int upper = stackingIndex(m_other);
    const int lower = StackingIndex(Lower);
    return upper >= 0 && lower >= 0 && upper > lower;
}

bool TXDisplay::DemandsAttention(const QWidget* Widget) const
{
    xcb_connection_t* c = m_connection;
    if (WindowOf(Widget) == XCB_NONE)
        return false;
    const xcb_atom_t demands = atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION");
    const auto prop = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, WindowOf(Widget), atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32),
        nullptr));
    if (!prop)
        return false;
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(prop.get()));
    const int n = xcb_get_property_value_length(prop.get()) / int(sizeof(xcb_atom_t));
    return std::find(states, states + n, demands) != states + n;
}

void TXDisplay::ActivationRequestSeenBy(const QWidget* Widget) const
{
    xcb_connection_t* c = m_connection;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = WindowOf(Widget);
    event.type = atom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Without an event mask the event goes to the client that made the window alone.
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    sync();
}

quint32 TXDisplay::titleLabel(quint32 Window) const
{
    xcb_connection_t* c = m_connection;
    const xcb_window_t frame = frameWindow(Window);
    if (frame == XCB_NONE || frame == Window)
        return XCB_NONE;
    // Where the window lies in its frame: the title bar is a window of the frame above it.
    const auto offset =
        reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, Window, frame, 0, 0), nullptr));
    if (!offset)
        return XCB_NONE;
    const auto mappedChildren = [c](xcb_window_t parent) {
        QList<std::pair<xcb_window_t, QRect>> found;
        const auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const auto a =
                reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
            const auto g = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
            if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE)
                found.append({children[i], QRect(g->x, g->y, g->width, g->height)});
        }
        return found;
    };
    for (const auto& [bar, barRect] : mappedChildren(frame)) {
        if (barRect.bottom() >= offset->dst_y)
            continue;
        xcb_window_t label = XCB_NONE;
        int widest = 0;
        // Beside the title, the bar holds the window's icon, its buttons and the grips along its
        // edge.
        for (const auto& [part, partRect] : mappedChildren(bar))
            if (partRect.width() > widest && partRect.height() * 2 > barRect.height()) {
                widest = partRect.width();
                label = part;
            }
        if (label != XCB_NONE)
            return label;
    }
    return XCB_NONE;
}

int TXDisplay::TitleTextWidth(const QWidget* Widget) const
{
    xcb_connection_t* c = m_connection;
    const xcb_window_t label = WindowOf(Widget) == XCB_NONE ? XCB_NONE : titleLabel(WindowOf(Widget));
    if (label == XCB_NONE)
        return 0;
    const auto g = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, label), nullptr));
    if (!g || g->width == 0 || g->height == 0)
        return 0;
    const auto image = reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, label, 0, 0, g->width, g->height, ~0u), nullptr));
    if (!image)
        return 0;
    const int stride = xcb_get_image_data_length(image.get()) / g->height;
    if (stride < g->width * 4)
        return 0;
    const uint8_t* data = xcb_get_image_data(image.get());
    const auto pixel = [&](int x, int y) {
        uint32_t p = 0;
        std::memcpy(&p, data + y * stride + x * 4, 4);
        return p & 0xffffff;
    };
    // The bar's background runs along each row; the text is what differs from it.
    int first = g->width, last = -1;
    for (int y = 0; y < g->height; ++y)
        for (int x = 0; x < g->width; ++x)
            if (pixel(x, y) != pixel(0, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return last < first ? 0 : last - first + 1;
}

void TXDisplay::moveTo(QPoint Screen)
{
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(Screen.x()),
                        int16_t(Screen.y()), XCB_NONE);
}

void TXDisplay::button(bool Press)
{
    xcb_test_fake_input(m_connection, Press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, XCB_NONE);
}

void TXDisplay::sync() const
{
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

quint8 TXDisplay::keyCode(quint32 Keysym) const
{
    xcb_connection_t* c = m_connection;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto mapping = reply(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int i = 0; i < count * perCode; ++i)
        if (syms[i] == Keysym)
            return quint8(setup->min_keycode + i / perCode);
    return 0;
}

void TXDisplay::PressKey(quint32 Keysym, const QList<quint32>& Held)
{
    xcb_connection_t* c = m_connection;
    const quint8 code = keyCode(Keysym);
    if (code == 0)
        return;
    QList<quint8> held;
    for (const quint32 sym : Held)
        if (const quint8 h = keyCode(sym); h != 0)
            held.append(h);
    for (const quint8 h : held)
        xcb_test_fake_input(c, XCB_KEY_PRESS, h, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    for (auto h = held.crbegin(); h != held.crend(); ++h)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *h, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    sync();
}

void TXDisplay::Click(const QWidget* Widget, QPoint Local)
{
    moveTo(ToScreen(Widget, Local));
    button(true);
    button(false);
    sync();
}

bool TXDisplay::OnTopAt(const QWidget* Widget, QPoint Local) const
{
    const xcb_window_t window = WindowOf(Widget);
    if (window == XCB_NONE)
        return false;
    const QPoint at = ToScreen(Widget, Local);
    // The root's child that holds the point and lies above all others holding it.
    const auto r = reply(xcb_translate_coordinates_reply(
        m_connection,
        xcb_translate_coordinates(m_connection, m_root, m_root, int16_t(at.x()), int16_t(at.y())), nullptr));
    return r && r->child != XCB_NONE && r->child == frameWindow(window);
}

bool TXDisplay::ClickOnTop(const QWidget* Widget, QPoint Local, int WaitMs)
{
    const QDeadlineTimer deadline(WaitMs);
    while (!OnTopAt(Widget, Local)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        poll(nullptr, 0, 10);
    }
    Click(Widget, Local);
    return true;
}

void TXDisplay::Stroke(const QWidget* Widget, const QList<QPoint>& Local)
{
    if (Local.isEmpty())
        return;
    moveTo(ToScreen(Widget, Local.first()));
    button(true);
    for (qsizetype i = 1; i < Local.size(); ++i)
        moveTo(ToScreen(Widget, Local.at(i)));
    button(false);
    sync();
}
