/* Holds a write lock on each file named, as a package manager holds its
 * locks (fcntl record locks over the whole file, which apt and dpkg take),
 * says "held" once all are taken, and keeps them until it is ended. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        int fd = open(argv[i], O_RDWR | O_CREAT, 0640);
        struct flock lock;
        memset(&lock, 0, sizeof lock);
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0) {
            perror(argv[i]);
            return 1;
        }
    }
    printf("held\n");
    fflush(stdout);
    for (;;)
        pause();
}
