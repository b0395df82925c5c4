// Prints the log-on cipher of its argument, the form Init's QVE_OSPASSWORD takes, for the
// scripts that drive zamo.exe through a remote log-on.
#include <cstdio>

#include "kcrypt/kcrypt.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: login_password PASSWORD\n");
        return 2;
    }
    char enciphered[256];
    if (KeloGenericEncrypt(argv[1], enciphered, sizeof enciphered, KCRYPT_LOGIN, 0) < 0) {
        fprintf(stderr, "login_password: the password could not be enciphered\n");
        return 1;
    }
    printf("%s\n", enciphered);
    return 0;
}
