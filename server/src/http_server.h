#pragma once

struct ServerConfig;

// `ostrel-server serve`: opens and migrates the database, listens, and answers until SIGINT or SIGTERM.
// Prints "Ostrel server listening on URL" once it accepts connections. Returns the process exit code.
int runServer(const ServerConfig& config);
