/*
 * Restyles a given label by changing only the text colour in its palette, then hides it.
 */
#include "components/hintlabel.h"

#include "platform/colors.h"

#include <QLabel>
#include <QPalette>

void MakeHintLabel(QLabel* Label)
{
    Label->setWordWrap(true);
    QPalette palette = Label->palette();
    palette.setColor(QPalette::WindowText, ToQColor(clMaroon));
    Label->setPalette(palette);
    Label->hide();
}
