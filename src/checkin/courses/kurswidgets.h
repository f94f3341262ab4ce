#pragma once

#include "components/grid/ostradevdbgrid.h"

#include <QBoxLayout>
#include <QPushButton>

// Small pieces the course screens share.

// Draws the field's cells in red while its value is Limit or less (free places, remaining units).
inline void DrawRedAtMost(TOstraDevDbGrid* Grid, const QString& FieldName, int Limit)
{
    Grid->OnDrawColumnCell = [FieldName, Limit](TOstraDevDbGrid* sender, const QRect& rect, int dataCol,
                                                TOstraDevColumn* column, TGridDrawState state) {
        if (column && column->FieldName() == FieldName && sender->DrawFieldValue(FieldName).toInt() <= Limit)
            sender->Canvas().FontColor = clRed;
        sender->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
}

// A button of a dialog's button row that Enter does not press.
inline QPushButton* AddDialogButton(QWidget* Owner, QBoxLayout* Row, const char* Name, const QString& Caption,
                                    const QString& Hint)
{
    auto* b = new QPushButton(Caption, Owner);
    b->setObjectName(QString::fromLatin1(Name));
    b->setToolTip(Hint);
    b->setAutoDefault(false);
    Row->addWidget(b);
    return b;
}
