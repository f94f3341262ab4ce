#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

// A right click into a text field opens its context menu, and the entry that starts with the
// platform's words for text (QLineEdit's "&Undo", "&Redo") is clicked in it.
inline void ChooseFromContextMenu(QLineEdit* line, const char* entry)
{
    bool chosen = false;
    QTimer::singleShot(0, line, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (!action->text().isEmpty() && action->text().startsWith(QLineEdit::tr(entry)) &&
                action->isEnabled()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                chosen = true;
                return;
            }
        menu->close();
    });
    // Through the window, as the window system delivers it: the press brings the menu.
    QTest::mouseClick(line->window()->windowHandle(), Qt::RightButton, {},
                      line->mapTo(line->window(), line->rect().center()));
    EXPECT_TRUE(chosen) << entry;
    // The offscreen platform leaves the window inactive once its popup has gone.
    QApplication::setActiveWindow(line->window());
}
