#pragma once

#include <QObject>

// Stands in for the login dialog, the one caller allowed to load the table names.
class TFORM_LOGIN : public QObject
{
    Q_OBJECT
};
