import { mountPage } from "../../lib/page/mountPage";
import { Dashboard } from "./Dashboard";

mountPage(<Dashboard />);
