// A TCP socket listening on 127.0.0.1 at a port the system chose, for peers played by tests.
#pragma once

// The listening socket (backlog connections may wait unaccepted) with its port in *port,
// or -1.
int listen_on_loopback(int backlog, int *port);
