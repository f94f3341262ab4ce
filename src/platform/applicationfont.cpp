/*
 * Sets the font size in pixels, so screen resolution does not scale it.
 */
#include "platform/applicationfont.h"

#include <QApplication>
#include <QFont>

void SetApplicationFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    QApplication::setFont(font);
}
