#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

// Runs Body on the next modal dialog of type T once it is up (looking for it a few seconds);
// Body must close it.
template <class T> void WhenModal(std::function<void(T&)> Body)
{
    auto attempt = std::make_shared<std::function<void(int)>>();
    *attempt = [Body, attempt](int left) {
        if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            Body(*dialog);
            return;
        }
        if (left > 0)
            QTimer::singleShot(10, [attempt, left] { (*attempt)(left - 1); });
    };
    QTimer::singleShot(0, [attempt] { (*attempt)(500); });
}
