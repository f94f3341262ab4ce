#pragma once

#include <QLineEdit>

// A plain edit box with left, right or centred text (small number fields use right).
class TOstraSoftEdit : public QLineEdit
{
public:
    explicit TOstraSoftEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    Qt::Alignment Alignment() const { return alignment() & Qt::AlignHorizontal_Mask; }
    void SetAlignment(Qt::Alignment a) { setAlignment((a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter); }
};
