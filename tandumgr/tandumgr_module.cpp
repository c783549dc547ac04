// The multiplayer manager library; its interface comes with the multiplayer work.
