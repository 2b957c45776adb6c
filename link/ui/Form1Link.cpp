// Controller link and relay panel handlers of the main window.
// PLACEHOLDER bodies so the program links while the real handlers are written.
#include "mainwindow/Form1.h"

void TForm1::N3Click() {}
void TForm1::N4Click() {}
void TForm1::N18Click() {}
void TForm1::N5Click() {}
void TForm1::AutoConnect1Click() {}
void TForm1::ClientSocket1Connecting() {}
void TForm1::ClientSocket1Connect() {}
void TForm1::ClientSocket1Disconnect() {}
void TForm1::ClientSocket1Error(TErrorEvent, int&) {}
void TForm1::ClientSocket1Read() {}
void TForm1::Refresh1Click() {}
void TForm1::Timer2Timer() {}
void TForm1::ChannelOnClick(int) {}
void TForm1::ChannelOffClick(int) {}
void TForm1::Button65Click() {}
void TForm1::Button66Click() {}
void TForm1::Channel32Click() {}
void TForm1::Channel16Click() {}
void TForm1::Timer1Timer() {}
