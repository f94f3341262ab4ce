#pragma once

// The walks that open every screen of the program: every class it registers by name, every node of
// the main window's trees, and every page of a shown screen. Each test decides what it looks at on
// the way; every walk fails on a date or time that would be typed past the program's entry rule
// (dateeditorguard.h), on a field or label that shows less than its text (textfitguard.h) and on
// a message box without a text, on every screen it opens and on every widget shown while it runs.

#include "components/classregistry.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/exceptions.h"
#include "shownwidgetguard.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Where a widget is that was shown on its own: the frame it lies in, else its window's title,
// name or class.
inline QString ShownWhere(const QWidget* w)
{
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        if (dynamic_cast<const TFRAME_DEFAULT*>(p) && !p->objectName().isEmpty())
            return p->objectName();
    const QWidget* window = w->window();
    if (!window->windowTitle().isEmpty())
        return window->windowTitle();
    return window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                          : window->objectName();
}

// Faults are named by the frame they lie in, else by their window.
inline const bool shownWhereByFrame = [] {
    TShownWidgetGuard::WhereOf() = ShownWhere;
    return true;
}();

// Fails on each widget of the shown screen where a date or time would be typed past the entry rule
// and on each that shows less than its text.
inline void ExpectShownScreenSound(QWidget* top, const QString& where)
{
    TShownWidgetGuard::Check(top, where);
}

// Answers every dialog the turning of pages brings up with its safest button, without failing:
// some pages say why they stay closed.
class AnyDialogs : public ScriptedDialogs
{
public:
    TModalResult Message(const TMessageRequest& request) override
    {
        ExpectMessageHasText(request);
        Texts << request.Text;
        Types << request.Type;
        for (TMsgDlgBtn b : {mbCancel, mbNo, mbAbort, mbOK, mbClose, mbIgnore})
            if (request.Buttons.testFlag(b))
                return ModalResultOf(b);
        return mrCancel;
    }
    QStringList Texts;
    QList<TMsgDlgType> Types;
};

// Every modal dialog that comes up while it lives is handed to Seen as the user first sees it and
// then closed; a dialog that asks before closing gets No or Cancel.
class ModalDialogs : public QObject
{
public:
    explicit ModalDialogs(std::function<void(QDialog*, const QString& name)> seen) : m_seen(std::move(seen))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start(20);
    }
    QStringList Shown;

private:
    void look()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || m_busy)
            return;
        m_busy = true;
        QCoreApplication::processEvents();
        const QString name = dialog->windowTitle().isEmpty()
                                 ? QString::fromLatin1(dialog->metaObject()->className())
                                 : dialog->windowTitle();
        Shown << name;
        ExpectShownScreenSound(dialog, name);
        m_seen(dialog, name);
        AnyDialogs answers;
        dialog->reject();
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
        m_busy = false;
    }

    TShownWidgetGuard m_guard;
    std::function<void(QDialog*, const QString&)> m_seen;
    QTimer m_timer;
    bool m_busy = false;
};

// One way the user turns the pages of a control: their number, turning to one, the page's
// widget (none for a tab bar, whose pages are another control's) and its name.
struct PageTurner
{
    int Count = 0;
    std::function<int()> Current;
    std::function<void(int)> Turn;
    std::function<QWidget*(int)> Page;
    std::function<QString(int)> Name;
};

inline std::optional<PageTurner> PageTurnerOf(QWidget* w)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(w))
        return PageTurner{int(tabs->count()), [tabs] { return tabs->currentIndex(); },
                          [tabs](int i) { tabs->setCurrentIndex(i); },
                          [tabs](int i) { return tabs->widget(i); },
                          [tabs](int i) { return tabs->tabText(i); }};
    if (auto* bar = qobject_cast<QTabBar*>(w); bar && !qobject_cast<QTabWidget*>(bar->parentWidget()))
        return PageTurner{int(bar->count()), [bar] { return bar->currentIndex(); },
                          [bar](int i) { bar->setCurrentIndex(i); }, [](int) -> QWidget* { return nullptr; },
                          [bar](int i) { return bar->tabText(i); }};
    if (auto* stack = qobject_cast<QStackedWidget*>(w);
        stack && !qobject_cast<QTabWidget*>(stack->parentWidget()))
        return PageTurner{int(stack->count()), [stack] { return stack->currentIndex(); },
                          [stack](int i) { stack->setCurrentIndex(i); },
                          [stack](int i) { return stack->widget(i); },
                          [stack](int i) {
                              const QString name = stack->widget(i)->objectName();
                              return name.isEmpty() ? QString::number(i) : name;
                          }};
    if (auto* panels = dynamic_cast<TOstraDevPanelControl*>(w))
        return PageTurner{panels->Count(), [panels] { return panels->ActiveIndex(); },
                          [panels](int i) { panels->SetActiveIndex(i); },
                          [panels](int i) -> QWidget* { return panels->GetPanel(i); },
                          [panels](int i) {
                              const QString caption = panels->GetPanel(i)->Caption();
                              return caption.isEmpty() ? panels->GetPanel(i)->objectName() : caption;
                          }};
    return std::nullopt;
}

// Shows every page of every page control below Scope in turn, nested ones inside each page of
// theirs, and runs Check on each; every control is turned back to its page afterwards.
inline void ForEveryPage(QWidget* top, QWidget* scope, const QString& where,
                         const std::function<void(const QString&)>& check, QSet<QWidget*>& turning)
{
    const TShownWidgetGuard guard;
    if (scope == top && turning.isEmpty())
        ExpectShownScreenSound(top,
                               where.isEmpty() ? QString::fromLatin1(top->metaObject()->className()) : where);
    // A page may build its widgets anew when it is turned to: those gone since are left out.
    QList<QPointer<QWidget>> children;
    for (QWidget* w : scope->findChildren<QWidget*>())
        children << w;
    for (const QPointer<QWidget>& child : children) {
        QWidget* w = child.data();
        if (!w || turning.contains(w) || !w->isVisibleTo(top))
            continue;
        std::optional<PageTurner> turner = PageTurnerOf(w);
        if (!turner || turner->Count < 2)
            continue;
        bool nested = false;
        for (QWidget* p = w->parentWidget(); p && p != scope; p = p->parentWidget()) {
            const std::optional<PageTurner> outer = turning.contains(p) ? std::nullopt : PageTurnerOf(p);
            nested = nested || (outer && outer->Count > 1);
        }
        if (nested)
            continue;
        turning.insert(w);
        const int original = turner->Current();
        for (int i = 0; i < turner->Count; ++i) {
            turner->Turn(i);
            QCoreApplication::processEvents();
            const QString here = where + QStringLiteral(" > ") + turner->Name(i);
            ExpectShownScreenSound(turner->Page(i) ? turner->Page(i) : top, here);
            check(here);
            if (QWidget* page = turner->Page(i))
                ForEveryPage(top, page, here, check, turning);
        }
        turner->Turn(original);
        QCoreApplication::processEvents();
        turning.remove(w);
    }
}

// The frame area of the main window at the size it first opens with (the smallest screen), with
// the side bar as wide as its trees grow.
inline QSize FrameAreaAtTheFirstWindowSize()
{
    static const QSize area = [] {
        ScriptedDialogs dialogs;
        // A main window made here takes the program's user with it; it is given back.
        TOstraBenutzerClass* const user = LoggedInUser();
        QSize size;
        {
            TFORM_HF window;
            window.show();
            QCoreApplication::processEvents();
            // The side bar grows as the window grows it for long labels, with the trees' margins.
            int side = 0;
            for (QTreeWidget* tree : {window.TreeView_AktiveVorgaenge, window.TreeView_Navigation,
                                      window.TreeView_Administration}) {
                tree->setMinimumWidth(TFORM_HF::SideBarTreeMaxWidth);
                const int margin = std::max(0, tree->mapTo(window.Panel_Navi_Favoriten, QPoint()).x());
                side = std::max(side, TFORM_HF::SideBarTreeMaxWidth + 2 * margin);
            }
            window.Panel_Navi_Favoriten->setMinimumWidth(side);
            QCoreApplication::processEvents();
            size = window.Panel_Bereich->size();
            window.hide();
        }
        SetLoggedInUser(user);
        return size;
    }();
    return area;
}

// Every class the program registers by name, created as the program creates it and shown: a frame
// in a host as large as the main window's frame area, a form on its own. Shown gets each while it
// is shown; a dialog no script expects fails the test. Returns how many were shown.
inline int ShowEveryRegisteredClass(const std::function<void(const QString& name, QWidget* screen)>& shown)
{
    const TShownWidgetGuard guard;
    int screens = 0;
    for (const QString& name : RegisteredClasses()) {
        SCOPED_TRACE(name.toStdString());
        ScriptedDialogs dialogs;
        // A main window made on the way takes the program's user with it; it is given back.
        TOstraBenutzerClass* const user = LoggedInUser();
        {
            std::unique_ptr<QWidget> host;
            QWidget* screen = CreateByClassName(name, nullptr);
            if (!screen) {
                ADD_FAILURE() << "not created";
                continue;
            }
            // Freed before its host, as the frame manager frees a frame.
            std::unique_ptr<QWidget> owned(screen);
            if (dynamic_cast<TFRAME_DEFAULT*>(screen)) {
                host = std::make_unique<QWidget>();
                host->resize(FrameAreaAtTheFirstWindowSize());
                screen->setParent(host.get());
                screen->setGeometry(host->rect());
                host->show();
            } else {
                screen->show();
            }
            ++screens;
            ExpectShownScreenSound(screen, name);
            shown(name, screen);
            screen->hide();
        }
        SetLoggedInUser(user);
    }
    return screens;
}

// Every node of the main window's navigation and administration trees that opens something,
// triggered as a double click does; Opened gets each frame it brings to the front, once. An entry
// that is not for the user says so and opens nothing. Returns how many frames were opened.
inline int OpenEveryNavigationNode(TFORM_HF& window,
                                   const std::function<void(const QString& node, QWidget* frame)>& opened)
{
    const TShownWidgetGuard guard;
    QSet<QWidget*> seen;
    for (QTreeWidget* tree : {window.TreeView_Navigation, window.TreeView_Administration}) {
        QList<QTreeWidgetItem*> nodes;
        std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* item) {
            nodes << item;
            for (int i = 0; i < item->childCount(); ++i)
                collect(item->child(i));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            collect(tree->topLevelItem(i));
        for (QTreeWidgetItem* node : nodes) {
            QAction* action = NavNodeAction(node);
            if (!action || !action->isEnabled())
                continue;
            SCOPED_TRACE(node->text(0).toStdString());
            try {
                action->trigger();
            } catch (const EAbort&) {
                // Entries that are not for this user say so and open nothing.
            } catch (const std::exception& e) {
                ADD_FAILURE() << node->text(0).toStdString() << ": " << e.what();
            }
            QCoreApplication::processEvents();
            QWidget* frame = window.ActiveFrame();
            if (!frame || seen.contains(frame) || !frame->isVisible())
                continue;
            seen.insert(frame);
            ExpectShownScreenSound(frame, node->text(0));
            opened(node->text(0), frame);
        }
    }
    return int(seen.size());
}
