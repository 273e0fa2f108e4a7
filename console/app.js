// The operator console script is being built; this page only confirms that the
// control service answers.
