#include "ui/iterm/iterm_page.h"

ItermPage::ItermPage(QWidget* parent) : QWidget(parent) {}
