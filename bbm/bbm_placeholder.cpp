// The bad-block scheme framework lives here.
