import { mountPage } from "../../lib/page/mountPage";
import { PatientsList } from "./PatientsList";

mountPage(<PatientsList />);
