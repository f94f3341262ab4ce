#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/startup/schemaupgrade.h"

#include <functional>

class TConnection;

// One of the program's own report templates: stored for every location (Standort_ID 0) in
// systab_reports and systab_reports_data under its id, name and frame class. A row under its id
// with another name, frame class or location is a report of the centre's own and is left alone.
struct TProgramTemplate
{
    QString Report_ID;
    QString Reportname;
    QString FrameClassname;
    // Every text the program shipped for it, oldest first (db/templates/<id>/<n>.qvr); the last is
    // the current one, the text of db/seed.sql.
    QStringList Texts;

    // Whether a stored text prints as one the program shipped, however it was laid out when saved.
    bool Shipped(const QString& Stored) const;
};

// The program's templates with every text shipped for them.
const QList<TProgramTemplate>& ProgramTemplates();

// An upgrade step's work on the templates: a stored text that prints as one the program shipped
// becomes the current text, a missing one is added, one the centre changed is kept. Each template
// is written in a transaction of its own; it waits for another workstation's lock of its rows as
// long as the upgrade's one bound lets every statement wait (TSchemaUpgrade). Tells nothing.
QStringList ReplaceShippedTemplates(TConnection& Connection,
                                    const QList<TProgramTemplate>& Templates = ProgramTemplates());

// One German line per template the centre changed and the upgrade therefore keeps: a sentence for
// each change of the current text whose piece the kept text does not contain, saying what the
// current text prints and that the kept one lacks it. None for a text that prints as one the
// program shipped (the upgrade replaces it) or that holds every change.
QStringList KeptTemplateNotes(TConnection& Connection,
                              const QList<TProgramTemplate>& Templates = ProgramTemplates());

// What the upgrade step Version does in code after its script's statements, for work only the
// parsed templates allow: it returns what the step tells, as a script's Hinweis rows do. Empty for
// a step that is its script alone.
TSchemaStepCode SchemaStepCode(int Version);
