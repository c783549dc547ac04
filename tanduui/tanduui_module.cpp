// The connection wizard library; its interface comes with the multiplayer work.
