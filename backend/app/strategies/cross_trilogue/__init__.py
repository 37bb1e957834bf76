"""The three-model trilogue strategies, built on the cross dialogue."""
