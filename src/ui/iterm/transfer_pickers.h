#pragma once

class MyTerm;
class QWidget;

// Gives the session the native pickers for ZModem transfers, shown over parent: a folder for each file the remote
// sends, one file when the remote waits for one.
void installTransferPickers(MyTerm& term, QWidget* parent);
