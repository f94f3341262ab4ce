/*
 * Builds the three-button question for a series appointment and reduces the answer to mrYes, mrNo
 * or mrCancel.
 */
#include "components/scheduler/ostradevschedulerdialogs.h"

#include "platform/dialogs.h"

int ShowSerienTerminDialog(int mode)
{
    // Only mode 1 selects the deletion texts; other values ask about a change.
    const bool remove = mode == 1;
    TMessageRequest request;
    request.Type = mtConfirmation;
    request.Caption = remove ? QStringLiteral("Serientermin löschen") : QStringLiteral("Serientermin ändern");
    request.Text = remove
                       ? QStringLiteral("Dieser Termin gehört zu einer Serie.\nMöchten Sie nur diesen einen "
                                        "Termin löschen oder die Serie beenden?")
                       : QStringLiteral("Dieser Termin gehört zu einer Serie.\nMöchten Sie nur diesen einen "
                                        "Termin oder die Serie ändern?");
    // The standard buttons keep their result codes and only get new captions, so mrYes means this
    // occurrence and mrNo the series.
    request.Buttons = mbYesNoCancel;
    request.ButtonCaptions = {
        {mbYes, QStringLiteral("Diesen Termin")},
        {mbNo, remove ? QStringLiteral("Serie beenden") : QStringLiteral("Serie ändern")},
        {mbCancel, QStringLiteral("Abbrechen")}};
    request.MinimumWidth = 400;
    const TModalResult result = Dialogs().Message(request);
    // An answer other than the two choices counts as cancel, so the caller changes nothing by
    // accident.
    return result == mrYes || result == mrNo ? result : mrCancel;
}
