#include "platform/qtdialogs.h"

#include "platform/screenfit.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QSpacerItem>
#include <QTreeView>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {
const char* const kModalResultProperty = "qvModalResult";

QMessageBox::ButtonRole roleOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
    case mbYesToAll:
    case mbAll:
        return QMessageBox::YesRole;
    case mbNo:
    case mbNoToAll:
        return QMessageBox::NoRole;
    case mbCancel:
    case mbAbort:
    case mbClose:
        return QMessageBox::RejectRole;
    case mbHelp:
        return QMessageBox::HelpRole;
    case mbOK:
    case mbRetry:
    case mbIgnore:
        break;
    }
    return QMessageBox::AcceptRole;
}

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

// Drops the keys meant for a box (and its buttons) until it has held the focus for KeyGuardMs
// in which no key came: keys still being typed as the user clicks into the box, or typed on where
// a window manager hands the box the focus after all, before the user has seen it. Each such key
// starts the time again, so a user who goes on typing never answers the box with a blank or
// Enter. Without an X server the box holds the focus while Qt has it active; on one, the server
// says when it gets and loses the focus (TShownAside), as Qt takes the box for active already
// when its own request for the activation goes by.
class TKeyGuard : public QObject
{
public:
    TKeyGuard(QWidget* Box, bool FollowsQt) : QObject(Box), m_box(Box), m_followsQt(FollowsQt)
    {
        qApp->installEventFilter(this);
    }

    void FocusIn() { m_active.start(); }
    void FocusOut() { m_active.invalidate(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (m_followsQt && watched == m_box && type == QEvent::WindowActivate)
            FocusIn();
        else if (m_followsQt && watched == m_box && type == QEvent::WindowDeactivate)
            FocusOut();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != m_box)
            return false;
        if (m_active.isValid() && m_active.elapsed() >= KeyGuardMs)
            return false;
        if (type == QEvent::KeyPress && m_active.isValid())
            m_active.start();
        return true;
    }

private:
    static constexpr int KeyGuardMs = 1000;
    QWidget* m_box;
    bool m_followsQt;
    QElapsedTimer m_active;
};

template <class T> using XReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    const XReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the window manager may give the window the input focus (the input field of WM_HINTS).
void setTakesFocus(xcb_connection_t* c, xcb_window_t window, bool takes)
{
    constexpr uint32_t InputHint = 1;
    std::array<uint32_t, 9> hints{};
    const XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, uint32_t(hints.size())),
            nullptr),
        &std::free);
    if (reply && reply->format == 32)
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()),
                    std::min(sizeof hints, size_t(xcb_get_property_value_length(reply.get()))));
    hints[0] |= InputHint;
    hints[1] = takes ? 1 : 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(hints.size()), hints.data());
}

// A box that comes up while the user works in another program leaves that program the focus and
// its place on the screen. Qt asks the window manager to activate every modal window as it is
// mapped, and managers take such a request for the user's own: the box got the focus, so what the
// user typed went to the box, and as the box is modal for the program's window, that window was
// raised with it, above the program the user works in. So the box declines the focus until that
// request has been dealt with, and it is no modal window to the manager, which then raises the
// box alone. Afterwards it takes the focus as any window does, when the user clicks it or comes
// back to the program's window, whose focus Qt passes on to the box; once the X server has given
// it the focus, it is a modal window to the manager again. Qt's own idea of the active window is
// no sign of that: Qt sees its request for the activation go by and takes the box for active
// while the other program keeps the focus, and a manager raises the program's window with a box
// that turns modal.
class TShownAside : public QObject, public QAbstractNativeEventFilter
{
public:
    TShownAside(QWidget* Box, xcb_connection_t* Connection, TKeyGuard* Guard)
        : QObject(Box), m_box(Box), m_connection(Connection), m_window(xcb_window_t(Box->winId())),
          m_guard(Guard)
    {
        setTakesFocus(m_connection, m_window, false);
        m_state = internAtom(m_connection, "_NET_WM_STATE");
        m_modal = internAtom(m_connection, "_NET_WM_STATE_MODAL");
        qApp->installNativeEventFilter(this);
    }
    ~TShownAside() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
            if (!m_mapped && reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == m_window)
                mapped();
            break;
        case XCB_FOCUS_IN: {
            // Focus events that only follow the pointer say nothing of where keys go.
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if (focus->event == m_window && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
                focusIn();
            break;
        }
        case XCB_FOCUS_OUT: {
            const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
            if (focus->event == m_window && focus->detail != XCB_NOTIFY_DETAIL_POINTER &&
                focus->detail != XCB_NOTIFY_DETAIL_INFERIOR)
                m_guard->FocusOut();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    void mapped()
    {
        // Qt sends its request for activation as it handles this event: what is sent here reaches
        // the manager before it, what the queued call sends after it.
        m_mapped = true;
        setModal(false);
        QMetaObject::invokeMethod(
            this,
            [this] {
                setTakesFocus(m_connection, m_window, true);
                xcb_flush(m_connection);
                QApplication::alert(m_box);
            },
            Qt::QueuedConnection);
    }

    void focusIn()
    {
        m_guard->FocusIn();
        if (!m_modalAgain) {
            m_modalAgain = true;
            setModal(true);
        }
    }

    void setModal(bool modal)
    {
        constexpr uint32_t Remove = 0, Add = 1, FromApplication = 1;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = m_state;
        event.data.data32[0] = modal ? Add : Remove;
        event.data.data32[1] = m_modal;
        event.data.data32[3] = FromApplication;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_send_event(m_connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

    QWidget* m_box;
    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    TKeyGuard* m_guard;
    xcb_atom_t m_state = XCB_ATOM_NONE;
    xcb_atom_t m_modal = XCB_ATOM_NONE;
    bool m_mapped = false;
    bool m_modalAgain = false;
};

xcb_connection_t* xConnection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt's message box takes the size of its text, however long, and holds it fixed, so a long
// message reached below the screen with its buttons. This one fits into the available geometry
// of its screen, frame included: a text too wide wraps, a text still too tall scrolls inside the
// box, and the buttons stay visible below it.
class TMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        // Qt lays the box out again from its text label on every show.
        unscroll();
        QMessageBox::showEvent(event);
        fitIntoScreen();
    }

    void changeEvent(QEvent* event) override
    {
        // A change of font or style lays the box out again as well.
        const bool relayout = event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
                              event->type() == QEvent::ApplicationFontChange;
        if (relayout)
            unscroll();
        QMessageBox::changeEvent(event);
        if (relayout)
            fitIntoScreen();
    }

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::LayoutRequest)
            return QMessageBox::event(event);
        // Qt sizes the box from its layout on every layout request; with the text in the scroll
        // area that would be the scroll area's minimum. The box keeps the size it was fitted to.
        if (m_scroll)
            return QDialog::event(event);
        const bool handled = QMessageBox::event(event);
        fitIntoScreen();
        return handled;
    }

private:
    QLabel* textLabel() const { return findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); }

    void fitIntoScreen()
    {
        const QScreen* screen = this->screen();
        auto* grid = qobject_cast<QGridLayout*>(layout());
        QLabel* label = textLabel();
        if (!isVisible() || !screen || !grid || !label)
            return;
        const QSize room = screen->availableGeometry().size().shrunkBy(WindowFrame(this));
        if (width() <= room.width() && height() <= room.height())
            return;
        const int width = std::min(this->width(), room.width());
        label->setWordWrap(true);
        grid->activate();
        const int height = grid->totalHeightForWidth(width);
        if (height <= room.height()) {
            setFixedSize(width, height);
            return;
        }
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
        m_labelCell = {row, column, rowSpan, columnSpan};
        grid->removeWidget(label);
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("ScrollArea_Text"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidgetResizable(true);
        m_scroll->setWidget(label);
        grid->addWidget(m_scroll, row, column, rowSpan, columnSpan);
        setFixedSize(width, room.height());
    }

    void unscroll()
    {
        if (!m_scroll)
            return;
        QWidget* label = m_scroll->takeWidget();
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (grid)
            grid->removeWidget(m_scroll);
        delete m_scroll;
        m_scroll = nullptr;
        if (!label)
            return;
        if (grid)
            grid->addWidget(label, m_labelCell[0], m_labelCell[1], m_labelCell[2], m_labelCell[3]);
        else
            label->setParent(this);
        label->show();
    }

    QScrollArea* m_scroll = nullptr;
    std::array<int, 4> m_labelCell{};
};
} // namespace

bool ProgramHasTheFocus()
{
    // Asked of the X server itself: the program learns that another program took the focus only
    // from events it takes later, and after a wait without events (a save held off by another
    // workstation) its own idea is seconds old.
    xcb_connection_t* c = xConnection();
    if (!c)
        return QApplication::activeWindow() != nullptr;
    const XReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    if (!focus)
        return QApplication::activeWindow() != nullptr;
    QSet<xcb_window_t> own;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->internalWinId())
            own.insert(xcb_window_t(w->internalWinId()));
    // The focus may lie on a window inside one of them.
    for (xcb_window_t w = focus->focus; w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT;) {
        if (own.contains(w))
            return true;
        const XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr),
                                                  &std::free);
        if (!tree || tree->parent == tree->root)
            return false;
        w = tree->parent;
    }
    return false;
}

QString DisplayText(const QString& text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString MessageWithoutTextFallback(TMsgDlgType type)
{
    return type == mtError ? QStringLiteral("Es ist ein Fehler aufgetreten, zu dem keine nähere Beschreibung "
                                            "vorliegt.")
                           : QStringLiteral("Zu dieser Meldung liegt kein Text vor.");
}

std::unique_ptr<QMessageBox> BuildMessageBox(const TMessageRequest& request, QWidget* parent)
{
    std::unique_ptr<QMessageBox> box = std::make_unique<TMessageBox>(parent);
    box->setWindowTitle(request.EffectiveCaption());
    // Texts such as "<Interner Fehler>" must not be taken for markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(DisplayText(request.Text.trimmed().isEmpty() ? MessageWithoutTextFallback(request.Type)
                                                              : request.Text));
    box->setIcon(iconOf(request.Type));

    const TMsgDlgButtons buttons = request.Buttons ? request.Buttons : TMsgDlgButtons(mbOK);
    TMessageRequest effective = request;
    effective.Buttons = buttons;
    const TMsgDlgBtn defaultButton = effective.EffectiveDefaultButton();
    const std::optional<TMsgDlgBtn> escapeButton = EscapeButtonOf(buttons);
    for (TMsgDlgBtn button : AllMsgDlgButtons()) {
        if (!buttons.testFlag(button))
            continue;
        QPushButton* pushButton = box->addButton(request.CaptionOf(button), roleOf(button));
        pushButton->setProperty(kModalResultProperty, ModalResultOf(button));
        if (button == defaultButton)
            box->setDefaultButton(pushButton);
        if (escapeButton && button == *escapeButton)
            box->setEscapeButton(pushButton);
    }
    // QMessageBox sizes itself from its layout; a spacer row keeps the width.
    const int width = std::max(TitleBarWidth(box.get()), request.MinimumWidth);
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    if (request.Position)
        box->move(*request.Position);
    return box;
}

TModalResult ModalResultOfButton(const QAbstractButton* button)
{
    if (!button)
        return mrCancel;
    const QVariant result = button->property(kModalResultProperty);
    return result.isValid() ? result.toInt() : mrCancel;
}

std::unique_ptr<QInputDialog> BuildInputDialog(const TInputRequest& request, QWidget* parent)
{
    auto dialog = std::make_unique<QInputDialog>(parent);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(request.Caption);
    dialog->setLabelText(DisplayText(request.Prompt));
    dialog->setTextValue(request.Value);
    if (request.Password)
        dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setOkButtonText(ButtonCaption(mbOK));
    dialog->setCancelButtonText(ButtonCaption(mbCancel));
    if (auto* label = dialog->findChild<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    return dialog;
}

QStringList QtNameFilters(const TFileDialog& request)
{
    QStringList filters;
    for (const auto& [description, pattern] : request.FilterPairs()) {
        const QString patterns = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        const QString suffix = QLatin1String(" (") + patterns + QLatin1Char(')');
        if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            filters.append(description);
        else
            filters.append(description + suffix);
    }
    return filters;
}

namespace {

// The file list of a file dialog with the sizes and times of change written the program's way
// (German), not in the form of the workstation's language setting that the file system model
// uses.
class GermanFileDetails : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SizeColumn:
            return files->isDir(source) ? QVariant(QString())
                                        : QVariant(QLocale().formattedDataSize(files->size(source)));
        case ModifiedColumn:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // The columns of Qt's file system model.
    static constexpr int SizeColumn = 1;
    static constexpr int ModifiedColumn = 3;
};

// German labels, sizes and times of change.
void makeGerman(QFileDialog& dialog, const QString& acceptText)
{
    dialog.setProxyModel(new GermanFileDetails(&dialog));
    dialog.setLabelText(QFileDialog::Accept, acceptText);
    dialog.setLabelText(QFileDialog::Reject, ButtonCaption(mbCancel));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
    // Size, type and date of change are sized to the German texts they show, not to the samples
    // the dialog sizes them by.
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int column = 1; column < files->header()->count(); ++column)
            files->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}
} // namespace

std::unique_ptr<QFileDialog> BuildFileDialog(const TFileDialog& request, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent, request.Title, request.InitialDir);
    const bool save = request.DialogKind == TFileDialog::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(!save && request.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    makeGerman(*dialog, save ? QStringLiteral("Speichern") : QStringLiteral("Öffnen"));
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
    const QStringList filters = QtNameFilters(request);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        const qsizetype index = request.FilterIndex - 1;
        dialog->selectNameFilter(filters.at(index >= 0 && index < filters.size() ? index : 0));
    }
    if (!request.DefaultExt.isEmpty())
        dialog->setDefaultSuffix(request.DefaultExt);
    if (!request.FileName.isEmpty())
        dialog->selectFile(request.FileName);
    return dialog;
}

std::unique_ptr<QFileDialog> BuildFolderDialog(const TFolderRequest& request, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent, request.Caption, request.Folder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    makeGerman(*dialog, QStringLiteral("Auswählen"));
    return dialog;
}

TModalResult QtDialogService::Message(const TMessageRequest& request)
{
    const bool elsewhere = !ProgramHasTheFocus();
    std::unique_ptr<QMessageBox> box = BuildMessageBox(request, dialogParent());
    if (elsewhere) {
        // The user works in another program: the box comes up without the focus and asks for
        // attention in the task bar. A key still being typed as the user clicks into it (Enter,
        // Space) would answer a box not yet read, so it takes keys only once it has been active
        // for a moment without one.
        xcb_connection_t* c = xConnection();
        auto* guard = new TKeyGuard(box.get(), c == nullptr);
        if (c)
            new TShownAside(box.get(), c, guard);
    }
    for (;;) {
        box->exec();
        const TModalResult result = ModalResultOfButton(box->clickedButton());
        // Help has no result of its own: the question stays open.
        if (result != mrNone || request.Buttons == TMsgDlgButtons(mbHelp))
            return result;
    }
}

bool QtDialogService::Input(TInputRequest& request)
{
    std::unique_ptr<QInputDialog> dialog = BuildInputDialog(request, dialogParent());
    if (dialog->exec() != QDialog::Accepted)
        return false;
    request.Value = dialog->textValue();
    return true;
}

bool QtDialogService::SelectFolder(TFolderRequest& request)
{
    std::unique_ptr<QFileDialog> dialog = BuildFolderDialog(request, dialogParent());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    request.Folder = dialog->selectedFiles().constFirst();
    return true;
}

bool QtDialogService::ChooseFile(TFileDialog& request)
{
    std::unique_ptr<QFileDialog> dialog = BuildFileDialog(request, dialogParent());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    request.FileName = dialog->selectedFiles().constFirst();
    const qsizetype index = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
    if (index >= 0)
        request.FilterIndex = int(index) + 1;
    return true;
}
