#pragma once

class QLabel;

// Makes Label a screen's note on what is missing (setup, a rule that keeps rows out): wrapped
// over as many lines as it needs, in the warning colour, hidden until the screen gives it a text.
void MakeHintLabel(QLabel* Label);
