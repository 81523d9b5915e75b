// The console as a screen of character cells: clear, cursor, text, sixteen colours.
#pragma once

struct ConsoleScreenSize {
    int width = 0;   // columns of the screen buffer, as last read by clrscr
    int height = 0;  // rows of the screen buffer, as last read by clrscr
};
extern ConsoleScreenSize screensize;

void clrscr();
// Moves the cursor when 0 <= column <= width and 0 <= line <= height (both inclusive).
void locate(int line, int column);
void consoleWrite(int line, int column, const char* text);
void consoleWrite(const char* text);
// Text colour by index 0 to 15 of the fixed table; any other index is bright white.
void setrgb(int colour);
