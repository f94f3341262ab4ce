/* A simulated chip-card terminal behind the CT-API functions CT_init, CT_data and CT_close.
 *
 * Each terminal number (ctn) has a slot: a file named "terminal<ctn>" in the slot folder whose
 * one line is the path of a card image; the card is in the terminal while the file exists.
 * The slot folder is $QV_CTAPISIM_DIR, else $XDG_RUNTIME_DIR/quorvel-ctapisim, else
 * /tmp/quorvel-ctapisim-<uid>. The qvctapisim program puts cards in and pulls them; the
 * functions below do the same from a test in the same process, and add a command log and a
 * hook that may change every answer before the caller sees it.
 */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

signed char CT_init(unsigned short ctn, unsigned short pn);
signed char CT_data(unsigned short ctn, unsigned char* dad, unsigned char* sad, unsigned short lenc,
                    unsigned char* command, unsigned short* lenr, unsigned char* response);
signed char CT_close(unsigned short ctn);

/* Uses another slot folder (NULL: back to the default). */
void qvsim_set_dir(const char* dir);
/* Puts the card image at path into the terminal (writes the slot file); 0 on success. */
int qvsim_insert(unsigned short ctn, const char* path);
/* Pulls the card (removes the slot file). */
void qvsim_pull(unsigned short ctn);

/* Called after the simulator has answered a CT_data call. It may change the answer: the
 * response bytes (at most room of them), their number *lenr (a value above room tells the
 * caller more than it offered) and the function result *result. */
typedef void (*qvsim_filter)(void* context, unsigned short ctn, unsigned char dad,
                             const unsigned char* command, unsigned short lenc, unsigned char* response,
                             unsigned short* lenr, unsigned short room, signed char* result);
void qvsim_set_filter(qvsim_filter filter, void* context);

/* One line per call, e.g. "CT_data 1 1 20 13 00 80 00". Copies at most size-1 characters and a
 * terminating zero; returns the length of the whole log. */
size_t qvsim_log(char* buffer, size_t size);
void qvsim_clear_log(void);

#ifdef __cplusplus
}
#endif
