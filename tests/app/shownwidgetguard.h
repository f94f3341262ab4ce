#pragma once

// What every widget the program shows is looked at for: a date editor past the entry rule
// (dateeditorguard.h) and a message box without a text as it is shown, a field, label or list that
// shows less than its text (textfitguard.h) once the layouts have placed it. The walks of
// screenwalk.h look at everything they show; every other test looks at its dialogs (the test main
// of each folder above the platform installs a guard for each test, tests/guard).

#include "dateeditorguard.h"
#include "textfitguard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

// Each fault fails the test once. Guards nest: the innermost one does the looking, so a test
// that checks what a guard reports sees it inside its own scope.
class TShownWidgetGuard : public QObject
{
public:
    enum TScope
    {
        // Every widget shown anywhere in the program.
        EveryWidget,
        // Widgets shown inside a dialog (message boxes included).
        Dialogs
    };

    explicit TShownWidgetGuard(TScope scope = EveryWidget) : m_scope(scope), m_outer(active())
    {
        active() = this;
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { checkPending(); });
        qApp->installEventFilter(this);
    }
    ~TShownWidgetGuard() override
    {
        qApp->removeEventFilter(this);
        checkPending();
        active() = m_outer;
    }
    TShownWidgetGuard(const TShownWidgetGuard&) = delete;
    TShownWidgetGuard& operator=(const TShownWidgetGuard&) = delete;

    // Looks at the shown screen top and everything below it now.
    static void Check(QWidget* top, const QString& where)
    {
        QList<QPointer<QWidget>> widgets{top};
        for (QWidget* w : top->findChildren<QWidget*>())
            widgets << w;
        for (const QPointer<QWidget>& p : widgets) {
            QWidget* w = p.data();
            if (!w)
                continue;
            for (const QString& fault : DateEditorPastTheRule(w))
                Fail(where, fault);
            if (w->isVisible() && (w == top || w->isVisibleTo(top)))
                for (const QString& fault : ShownFaults(w))
                    Fail(where, fault);
        }
    }

    // Fails once for each fault while the guards that saw it live, wherever it is seen.
    static void Fail(const QString& where, const QString& fault)
    {
        for (const TShownWidgetGuard* guard = active(); guard; guard = guard->m_outer)
            if (guard->m_reported.contains(fault))
                return;
        for (TShownWidgetGuard* guard = active(); guard; guard = guard->m_outer)
            guard->m_reported.insert(fault);
        ADD_FAILURE() << QStringLiteral("%1: %2").arg(where, fault).toStdString();
    }

    // How a fault names where a widget is shown; by default its window's title, name or class.
    static std::function<QString(const QWidget*)>& WhereOf()
    {
        static std::function<QString(const QWidget*)> where = [](const QWidget* w) {
            const QWidget* window = w->window();
            if (!window->windowTitle().isEmpty())
                return window->windowTitle();
            return window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                  : window->objectName();
        };
        return where;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType() || active() != this)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!inScope(w))
            return false;
        for (const QString& fault : DateEditorPastTheRule(w))
            Fail(WhereOf()(w), fault);
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->text().trimmed().isEmpty())
            Fail(WhereOf()(w), QStringLiteral("%1 ist ein Meldungsfenster ohne Text").arg(TextFitName(w)));
        m_pending << w;
        if (!m_timer.isActive())
            m_timer.start();
        return false;
    }

private:
    static TShownWidgetGuard*& active()
    {
        static TShownWidgetGuard* guard = nullptr;
        return guard;
    }
    bool inScope(const QWidget* w) const
    {
        return m_scope == EveryWidget || qobject_cast<const QDialog*>(w->window()) != nullptr;
    }
    void checkPending()
    {
        const QList<QPointer<QWidget>> pending = std::exchange(m_pending, {});
        for (const QPointer<QWidget>& p : pending)
            if (QWidget* w = p.data(); w && w->isVisible() && inScope(w))
                for (const QString& fault : ShownFaults(w))
                    Fail(WhereOf()(w), fault);
    }

    const TScope m_scope;
    TShownWidgetGuard* const m_outer;
    QTimer m_timer;
    QList<QPointer<QWidget>> m_pending;
    QSet<QString> m_reported;
};
