#pragma once

class TImageList;

// The pictures of the contact kinds, at the index of their Kontaktart_ID: 1 telephone, 2 mobile,
// 3 e-mail, 4 messenger; 0 stays empty. One list for the whole program.
TImageList* KontaktartImageList();
