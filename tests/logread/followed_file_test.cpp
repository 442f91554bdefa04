// logread: following a file across rotation (the follower tests go here).
