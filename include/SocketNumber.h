// Socket numbering shared by the algorithm, the schemes, the simulated host
// and the tool. Socket index s (0..3) is bit s of every socket mask; the host
// numbers its sockets 4 - s, so index 0 is host socket 4.
#ifndef INCLUDE_SOCKETNUMBER_H
#define INCLUDE_SOCKETNUMBER_H

// The host's socket number of socket index s (0..3).
inline unsigned HostSocketOf(unsigned s) { return 4u - s; }

// The socket index of host socket n (1..4).
inline unsigned SocketIndexOf(unsigned host_socket) { return 4u - host_socket; }

#endif
