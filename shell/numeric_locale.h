// The C library's numbers for the whole process, whatever the desktop's language.
#pragma once

namespace trovalen::shell {

// Sets the process's numeric locale back to "C". The application object takes the desktop's
// locale for every category (setlocale(LC_ALL, "") on Unix): on a French desktop printf would then
// write "1,5" and strtod stop at the point of "12.5", in the back end and in every library it
// calls. Called right after the application object is made, as Qt's documentation advises for a
// program that converts numbers with the C library; the other categories (messages, dates,
// characters) stay the desktop's.
void use_c_numbers();

}  // namespace trovalen::shell
