"""Bench data: a folder of files cut from one random block, each at its own offset (fast to make,
no two files alike), sizes drawn from a seeded generator so every run makes the same folder.

    python3 bench/make_files.py FOLDER COUNT SMALLEST LARGEST SEED   (sizes in bytes)
"""
import os
import random
import sys

BLOCK = os.urandom(1 << 21)


def make(folder, count, smallest, largest, seed, block=BLOCK):
    """block: the bytes the files are cut from (a seeded one makes the same contents every run)."""
    os.makedirs(folder)
    sizes = random.Random(seed)
    where = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    width = len(str(count - 1))
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL
    for i in range(count):
        size = sizes.randint(smallest, largest)
        start = sizes.randrange(len(block) - size)
        fd = os.open(f"f{i:0{width}d}.dat", flags, 0o644, dir_fd=where)
        os.write(fd, block[start:start + size])
        os.close(fd)
    os.close(where)


if __name__ == "__main__":
    folder, count, smallest, largest, seed = sys.argv[1:6]
    make(folder, int(count), int(smallest), int(largest), int(seed))
