#include "ui/codes/codes_page.h"

CodesPage::CodesPage(QWidget* parent) : QWidget(parent) {}
