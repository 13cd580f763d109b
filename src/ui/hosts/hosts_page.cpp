#include "ui/hosts/hosts_page.h"

HostsPage::HostsPage(QWidget* parent) : QWidget(parent) {}
